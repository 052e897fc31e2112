/*
 * Counts wrong answers in a row to turn each one into a growing delay.
 */
#include "guard/password_throttle.h"

#include <algorithm>

namespace ov::guard {

int PasswordThrottle::delayFor(bool right) {
  if (right) {
    wrongInARow_ = 0;
    return 0;
  }
  // Wrong answers in a row give 1000, 2000, 4000, 8000, 16000 ms, then 30000 ms from the sixth on.
  const int doublings = std::min(wrongInARow_++, 16);
  return static_cast<int>(std::min<long long>(kLongestDelayMs, static_cast<long long>(kFirstDelayMs) << doublings));
}

}  // namespace ov::guard
