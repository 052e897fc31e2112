#pragma once
// The X authorisation of a session: which cookie lets a program onto its
// display. Read from the Xauthority file that the display manager gave the
// session (named in the session leader's start-up environment).
#include <sys/types.h>

#include <optional>
#include <string>

namespace ov::guard {

struct XCookie {
  std::string name;  // "MIT-MAGIC-COOKIE-1"
  std::string data;
};

// XAUTHORITY from the environment a process started with; empty if none.
std::string xauthorityOfProcess(pid_t pid);

// The cookie for display ":N" in an Xauthority file owned by `owner` (or
// root); nullopt when there is none or the file is not trustworthy.
std::optional<XCookie> readXCookie(const std::string& file, const std::string& display, uid_t owner);

}  // namespace ov::guard
