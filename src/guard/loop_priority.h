#pragma once
// The service's one thread runs ahead of the customer's programs: a killed
// client's grabs end the moment the X server sees its connection close, and
// the cover must take them before anything else runs. The thread gets a
// real-time priority (a plain raised one where that is refused), never
// inherited by the clients it starts. A real-time thread that keeps the CPU
// for long without waiting (a fault, a loop) goes back to the ordinary
// priority at once, and gets the real-time one again only once it waits
// again.
#include "platform/ports/log.h"

namespace ov::guard {

class LoopPriority {
 public:
  explicit LoopPriority(Log& log) : log_(log) {}
  // Raises the calling (only) thread; says in the log what it got.
  void raise();
  // Called now and then from the event loop: after a spell that cost the
  // real-time priority, the loop waits again, so it gets it back.
  void restoreIfDropped();

 private:
  bool raiseRealTime();
  Log& log_;
  bool realTime_ = false;
};

}  // namespace ov::guard
