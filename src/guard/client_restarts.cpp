/*
 * Decides for each client end whether to start it again, after what pause, and whether to lock or
 * end the session. A run of quick ends is counted across calls and reset by a client that lived
 * long enough with its lock held.
 */
#include "guard/client_restarts.h"

#include <algorithm>
#include <cstring>

namespace ov::guard {

RestartDecision ClientRestarts::onEnd(const ClientEnd& end) {
  if (end.exited && end.code == 0 && end.closeAsked) return {false, 0, false, false, "closed as the café asked"};
  // Exit codes prove nothing: a customer's program can make the client end
  // with 0 as well.
  const bool neverHeld = !end.lockHeld && end.livedMs >= kQuickEndMs;
  const char* unasked = neverHeld                           ? "its lock never held"
                        : end.exited && end.code == 0 ? "ended unasked (no close was asked for)"
                                                      : "ended unasked";
  if (end.livedMs >= kQuickEndMs && end.lockHeld) {
    quickEnds_ = 0;
    return {true, 0, false, false, unasked};
  }
  ++quickEnds_;
  // With the default limit of 10, the tenth quick end in a row ends the session without a restart.
  if (quickEnds_ >= terminateAfter_)
    return {false, 0, true, true, "ended " + std::to_string(quickEnds_) + " times in a row soon after its start"};
  RestartDecision d{true, 0, quickEnds_ >= kLockAfter, false, "ends again and again soon after its start"};
  if (quickEnds_ > 1) {
    // Pauses: second quick end 200 ms, third 400, fourth 800; the seventh would be 6400 and is
    // capped at 5000. The shift is capped at 16.
    const int doublings = std::min(quickEnds_ - 2, 16);
    d.delayMs = static_cast<int>(std::min<long long>(kLongestPauseMs, static_cast<long long>(kFirstPauseMs) << doublings));
  }
  if (quickEnds_ == 1 || neverHeld) d.why = unasked;
  return d;
}

std::string describe(const ClientEnd& end) {
  if (end.exited) return "exit code " + std::to_string(end.code);
#ifdef _WIN32
  const char* name = nullptr;  // Windows has no signals; every end is an exit
#else
  const char* name = strsignal(end.code);
#endif
  return "signal " + std::to_string(end.code) + (name ? std::string(" (") + name + ")" : "");
}

}  // namespace ov::guard
