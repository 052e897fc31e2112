#pragma once
// An event loop with virtual time: a test advances the clock and sees which
// timers fired, in order, without waiting.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/event_loop.h"
#include "platform/ports/types.h"

namespace ov::fake {

class FakeEventLoop : public EventLoop {
 public:
  struct TimerState;

  std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) override;
  void processEvents() override;
  void post(std::function<void()> task) override { posted_.push_back(std::move(task)); }
  long long nowMs() const override { return now_; }
  [[noreturn]] void endProgram(int code) override;

  // Moves virtual time forward by `ms`, firing each due timer at its due time
  // in order, and running posted tasks after each tick.
  void advance(long long ms);
  // Runs posted tasks until none is left.
  void runPosted();
  // Calls made to processEvents so far.
  int processEventsCalls() const { return processEventsCalls_; }
  // Hook run by processEvents, to let a test inject an event "during" DoEvents.
  std::function<void()> onProcessEvents;

  bool ended() const { return ended_; }
  int exitCode() const { return exitCode_; }

 private:
  friend class FakeTimer;
  long long now_ = 0;
  long long nextSeq_ = 0;
  std::vector<TimerState*> timers_;
  std::deque<std::function<void()>> posted_;
  int processEventsCalls_ = 0;
  bool ended_ = false;
  int exitCode_ = 0;
};

struct FakeEventLoop::TimerState {
  int interval = 0;
  bool enabled = false;
  long long due = 0;  // absolute time of the next tick while enabled
  long long seq = 0;  // creation order breaks ties
  std::function<void()> onTick;
};

}  // namespace ov::fake
