/*
 * Holds or drops logind's shutdown inhibitor by opening or closing its descriptor.
 */
#include "guard/shutdown_inhibitor.h"

#include <unistd.h>

namespace ov::guard {

bool ShutdownInhibitor::set(bool blocked) {
  // Asking for the current state changes nothing.
  if (blocked == (fd_ >= 0)) return true;
  if (!blocked) {
    close(fd_);
    fd_ = -1;
    return true;
  }
  fd_ = logind_.inhibit("shutdown", "The café has not allowed shutdown from this PC");
  return fd_ >= 0;
}

}  // namespace ov::guard
