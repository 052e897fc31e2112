#pragma once
// The guard service's one thread: poll over the descriptors it watches, and
// timers on the monotonic clock.
#include <chrono>
#include <functional>
#include <map>
#include <vector>

namespace ov::guard {

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Calls onReadable whenever fd can be read (or has hung up); the callback
  // must then read, or close and unwatch. A descriptor found closed is
  // dropped.
  void watch(int fd, std::function<void()> onReadable);
  void unwatch(int fd);
  // Calls task once after ms; returns an id for cancel.
  int after(int ms, std::function<void()> task);
  void cancel(int id);

  // Runs until stop().
  void run();
  void stop() { running_ = false; }

 private:
  void runDueTimers();
  int msToNextTimer() const;

  struct Timer {
    Clock::time_point due;
    std::function<void()> task;
  };
  std::map<int, std::function<void()>> watches_;
  std::map<int, Timer> timers_;
  int nextTimer_ = 1;
  bool running_ = false;
};

}  // namespace ov::guard
