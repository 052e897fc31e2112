#pragma once
// Starts the client in a session as the session's user, with an environment
// built here: nothing comes from the user's own files or processes except the
// session's X authorisation file, which the display manager named.
#include <sys/types.h>

#include <string>
#include <vector>

#include "guard/logind.h"

namespace ov::guard {

struct LaunchSettings {
  std::string clientPath;
  std::string xauthority;  // empty: none found
  // Further NAME=VALUE entries (development builds: test folders).
  std::vector<std::string> extraEnvironment;
};

// The environment the client gets.
std::vector<std::string> clientEnvironment(const SessionInfo& session, const LaunchSettings& settings,
                                           const std::string& home);

// The client's end of its channel to the service: this descriptor number,
// named in this variable of its environment.
inline constexpr int kClientChannelFd = 3;
inline constexpr const char* kClientChannelVariable = "OV_GUARD_FD";

// Starts the client with channel (one end of a socket pair) as its
// descriptor kClientChannelFd and no other descriptor of the service. The
// client's process id, or -1 (errno says why).
pid_t startClient(const SessionInfo& session, const LaunchSettings& settings, int channel);

}  // namespace ov::guard
