#pragma once
// The process behind a window, as the X server reports it, checked against
// /proc before anyone acts on it: it must belong to the session's user, and it
// must not have started after the window was first seen. A process id is
// handed out again once its process has ended; a later process under the same
// number is not the window's owner.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>

#include "platform/ports/types.h"

namespace ov {

class WindowOwners {
 public:
  // `procRoot`: where the process table is mounted; tests may point elsewhere.
  explicit WindowOwners(std::string procRoot = "/proc");

  // `reported`: the process id the X server gives for the window's client
  // (0: none). Returns it when it passes the checks, else 0.
  ProcessId check(Hwnd window, ProcessId reported);

 private:
  static constexpr std::size_t kRemembered = 4096;

  std::string proc_;
  std::uint32_t sessionUid_;
  // (window, pid) -> when that pair was first seen, in boot clock ticks.
  std::map<std::pair<Hwnd, ProcessId>, std::uint64_t> firstSeen_;
  std::deque<std::pair<Hwnd, ProcessId>> order_;  // oldest first, to forget beyond kRemembered
};

}  // namespace ov
