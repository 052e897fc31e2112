#pragma once
// What the guard service does when a session's client ends. A close that
// the café asked for, or that staff confirmed with the security password
// (the service saw either itself), ending with exit code 0 is final for the
// session. Any other end, exit code 0 included, is
// answered by a new client at once; a client that keeps ending soon after
// its start (or whose lock never held) is started again after a growing pause, its session is locked
// through logind after a few such ends, and ended after the limit from the
// machine settings: a session without a working client is never left open.
#include <string>

namespace ov::guard {

struct ClientEnd {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit code, or the signal's number
  long long livedMs = 0;
  // The service saw the café's close command or a right password for a
  // close on this client's channel before it ended.
  bool closeAsked = false;
  // It said at least once that its lock held (or that a session ran). A
  // client whose lock never held ends soon, however long it ran.
  bool lockHeld = true;
};

struct RestartDecision {
  bool restart = false;
  int delayMs = 0;
  bool lockSession = false;
  bool terminateSession = false;
  std::string why;
};

class ClientRestarts {
 public:
  static constexpr long long kQuickEndMs = 5000;
  static constexpr int kFirstPauseMs = 200;
  static constexpr int kLongestPauseMs = 5000;
  static constexpr int kLockAfter = 3;
  static constexpr int kDefaultTerminateAfter = 10;

  explicit ClientRestarts(int terminateAfter = kDefaultTerminateAfter)
      : terminateAfter_(terminateAfter > 0 ? terminateAfter : kDefaultTerminateAfter) {}

  RestartDecision onEnd(const ClientEnd& end);

 private:
  int terminateAfter_;
  int quickEnds_ = 0;
};

// "exit code 3", "signal 9 (Killed)".
std::string describe(const ClientEnd& end);

}  // namespace ov::guard
