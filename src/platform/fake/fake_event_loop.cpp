/*
 * Gives tests a virtual-time event loop. Each FakeTimer adds its TimerState to the loop's list
 * when it is made and removes it when destroyed, so the loop only ever walks live timers. advance
 * repeatedly fires the enabled timer with the earliest due time, breaking ties by creation order,
 * and runs the posted tasks after each tick. processEvents runs a one-shot hook and then the
 * posted tasks. endProgram throws ProgramEnded, which the test catches.
 */
#include "platform/fake/fake_event_loop.h"

#include <algorithm>

namespace ov::fake {

class FakeTimer : public Timer {
 public:
  FakeTimer(FakeEventLoop& loop, FakeEventLoop::TimerState state) : loop_(loop), state_(std::move(state)) {
    loop_.timers_.push_back(&state_);
  }
  ~FakeTimer() override {
    auto& t = loop_.timers_;
    t.erase(std::remove(t.begin(), t.end(), &state_), t.end());
  }
  void setInterval(int ms) override {
    state_.interval = ms;
    // Changing the interval restarts the countdown from now, even while the timer is disabled.
    restart();
  }
  int interval() const override { return state_.interval; }
  void setEnabled(bool enabled) override {
    // Enabling a timer that is already enabled keeps its due time.
    if (enabled && !state_.enabled) {
      state_.enabled = true;
      restart();
    }
    state_.enabled = enabled;
  }
  bool enabled() const override { return state_.enabled; }

 private:
  void restart() { state_.due = loop_.now_ + state_.interval; }
  FakeEventLoop& loop_;
  FakeEventLoop::TimerState state_;
};

std::unique_ptr<Timer> FakeEventLoop::createTimer(int intervalMs, std::function<void()> onTick) {
  TimerState s;
  s.interval = intervalMs;
  s.seq = nextSeq_++;
  s.onTick = std::move(onTick);
  return std::make_unique<FakeTimer>(*this, std::move(s));
}

void FakeEventLoop::processEvents() {
  ++processEventsCalls_;
  if (onProcessEvents) {
    // The hook is moved out and cleared before it runs, so it fires once and may install a new
    // hook for the next call.
    auto hook = std::move(onProcessEvents);
    onProcessEvents = nullptr;
    hook();
  }
  runPosted();
}

void FakeEventLoop::endProgram(int code) {
  ended_ = true;
  exitCode_ = code;
  throw ProgramEnded{code};
}

void FakeEventLoop::runPosted() {
  while (!posted_.empty()) {
    auto task = std::move(posted_.front());
    posted_.pop_front();
    task();
  }
}

void FakeEventLoop::advance(long long ms) {
  const long long end = now_ + ms;
  runPosted();
  for (;;) {
    TimerState* next = nullptr;
    for (TimerState* t : timers_) {
      // A timer with an interval of zero or less never fires, which keeps the loop from spinning
      // at one instant.
      if (!t->enabled || t->interval <= 0 || t->due > end) continue;
      if (!next || t->due < next->due || (t->due == next->due && t->seq < next->seq)) next = t;
    }
    if (!next) break;
    now_ = next->due;
    // With an interval of 100, advance(250) from 0 fires at 100 and 200, then the clock stops at
    // 250.
    next->due = now_ + next->interval;
    auto tick = next->onTick;  // the handler may destroy the timer
    if (tick) tick();
    runPosted();
  }
  now_ = end;
}

}  // namespace ov::fake
