/*
 * Decides, after each end of the client, whether the supervisor starts it again and after what
 * pause. A RestartPolicy counts quick ends in a row across calls, so one instance must see every
 * end in order. describe turns the same ChildEnd into log text.
 */
#include "platform/linux/supervisor/restart_policy.h"

#include <algorithm>
#include <cstring>

#include "app/exit_codes.h"

namespace ov::supervisor {

Decision RestartPolicy::onChildEnd(const ChildEnd& end, bool sessionAlive) {
  if (end.exited && end.code == kExitClosed) return {false, 0, "closed as the café asked"};
  if (!sessionAlive) return {false, 0, "the desktop session is over"};

  // A run that lasted at least kQuickEndMs clears the streak and restarts at once.
  if (end.livedMs >= kQuickEndMs) {
    quickEnds_ = 0;
    return {true, 0, "ended unasked"};
  }
  ++quickEnds_;
  if (quickEnds_ == 1) return {true, 0, "ended unasked"};
  // 100, 200, 400 ... ms, at most kLongestPauseMs.
  const int doublings = std::min(quickEnds_ - 2, 16);
  const int pause = static_cast<int>(std::min<long long>(kLongestPauseMs, static_cast<long long>(kFirstPauseMs) << doublings));
  return {true, pause, "ends again and again at start"};
}

std::string describe(const ChildEnd& end) {
  if (end.exited) return "exit code " + std::to_string(end.code);
  // When strsignal gives no name, only the number is shown.
  const char* name = strsignal(end.code);
  return "signal " + std::to_string(end.code) + (name ? std::string(" (") + name + ")" : "");
}

}  // namespace ov::supervisor
