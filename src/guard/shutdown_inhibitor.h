#pragma once
// Shutdown and restart from the desktop blocked while the café wants it:
// a logind "block" inhibitor for "shutdown", held as long as its descriptor
// stays open.
#include "guard/logind.h"

namespace ov::guard {

class ShutdownInhibitor {
 public:
  explicit ShutdownInhibitor(Logind& logind) : logind_(logind) {}
  ~ShutdownInhibitor() { set(false); }
  ShutdownInhibitor(const ShutdownInhibitor&) = delete;
  ShutdownInhibitor& operator=(const ShutdownInhibitor&) = delete;

  // True when the state asked for is in force.
  bool set(bool blocked);
  bool blocked() const { return fd_ >= 0; }

 private:
  Logind& logind_;
  int fd_ = -1;
};

}  // namespace ov::guard
