#pragma once
// Who is at the other end of the guard socket. Only the client process the
// service started for a session is answered: its process id, its user, and
// its executable being the installed client.
#include <sys/types.h>

#include <optional>
#include <string>

namespace ov::guard {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};

std::optional<PeerCredentials> peerOf(int socket);
// The file a process runs ("/proc/<pid>/exe"); empty when unknown.
std::string executableOf(pid_t pid);
// The parent of a process, 0 when unknown.
pid_t parentOf(pid_t pid);
// The owner of a process, nullopt when it is gone.
std::optional<uid_t> ownerOf(pid_t pid);

}  // namespace ov::guard
