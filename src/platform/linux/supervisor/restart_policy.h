#pragma once
// When the supervisor starts the client again. The client must come back at
// once after any end the café did not ask for; only a client that keeps
// ending within a second is started with a growing pause, and it is never
// given up.
#include <string>

namespace ov::supervisor {

// How one run of the client ended.
struct ChildEnd {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // the exit code, or the signal's number
  long long livedMs = 0;
};

struct Decision {
  bool restart = false;
  int delayMs = 0;
  std::string why;
};

class RestartPolicy {
 public:
  static constexpr long long kQuickEndMs = 1000;
  static constexpr int kFirstPauseMs = 100;
  static constexpr int kLongestPauseMs = 5000;

  // sessionAlive: the user's display still answers.
  Decision onChildEnd(const ChildEnd& end, bool sessionAlive);

 private:
  int quickEnds_ = 0;  // ends in a row, each within kQuickEndMs of its start
};

// "exit code 3", "signal 9 (Killed)".
std::string describe(const ChildEnd& end);

}  // namespace ov::supervisor
