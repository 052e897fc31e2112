#pragma once
// A wrong security password costs time: each wrong answer in a row is held
// back twice as long as the one before, so trying passwords at the lock
// screen gets slower and slower. A right one starts over.
namespace ov::guard {

class PasswordThrottle {
 public:
  static constexpr int kFirstDelayMs = 1000;
  static constexpr int kLongestDelayMs = 30000;

  // How long to hold back the answer to this check.
  int delayFor(bool right);

 private:
  int wrongInARow_ = 0;
};

}  // namespace ov::guard
