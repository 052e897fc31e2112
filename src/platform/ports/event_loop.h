#pragma once
// The event loop and form-style timers.
#include <functional>
#include <memory>

namespace ov {

// A form timer: it fires every interval() ms while enabled. An interval of 0
// never fires. Setting the interval restarts the count; enabling a disabled
// timer restarts it too; setting enabled on an enabled timer changes nothing.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // A new timer, disabled, with the given interval; `onTick` runs on each tick.
  virtual std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) = 0;
  // Let pending events run (DoEvents).
  virtual void processEvents() = 0;
  // Run `task` from the loop as soon as possible.
  virtual void post(std::function<void()> task) = 0;
  // Milliseconds since an arbitrary start, monotonic.
  virtual long long nowMs() const = 0;
  // End the program at once; never returns.
  [[noreturn]] virtual void endProgram(int code) = 0;
};

}  // namespace ov
