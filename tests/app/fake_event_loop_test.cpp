/*
 * Checks the fake event loop's virtual clock. Timers fire only when advance() moves time forward,
 * and each firing is logged as "name@time" so the tests can compare exact sequences. The tests
 * cover the order of firings across timers, the rules for restarting a timer's count, handlers
 * that change their own timer or destroy another one, and how posted tasks and endProgram behave.
 */
#include "platform/fake/fake_event_loop.h"

#include <gtest/gtest.h>

namespace ov::fake {
namespace {

struct TimerLog : ::testing::Test {
  FakeEventLoop loop;
  std::vector<std::string> fired;
  std::unique_ptr<Timer> make(const std::string& name, int interval) {
    return loop.createTimer(interval, [this, name] { fired.push_back(name + "@" + std::to_string(loop.nowMs())); });
  }
};

TEST_F(TimerLog, TimersFireInVirtualTimeInOrder) {
  auto reconnect = make("reconnect", 10000);
  auto slide = make("slide", 4000);
  reconnect->setEnabled(true);
  slide->setEnabled(true);
  loop.advance(210000);
  // Reconnect fires every 10000 ms up to 210000, which is 21 times. Slide fires every 4000 ms up
  // to 208000, which is 52 times.
  ASSERT_EQ(fired.size(), 21u + 52u);
  EXPECT_EQ(fired[0], "slide@4000");
  EXPECT_EQ(fired[1], "slide@8000");
  EXPECT_EQ(fired[2], "reconnect@10000");
  EXPECT_EQ(fired.back(), "reconnect@210000");
  EXPECT_EQ(loop.nowMs(), 210000);
}

TEST_F(TimerLog, FormTimerModel) {
  auto t = make("t", 0);
  t->setEnabled(true);
  loop.advance(60000);
  EXPECT_TRUE(fired.empty()) << "an interval of 0 never fires";

  // At 60000 the count restarts, so the timer would be due at 61000. The second setInterval at
  // 60500 restarts it again, so the first firing is 60500 + 1000 = 61500.
  t->setInterval(1000);  // restarts the count
  loop.advance(500);
  t->setInterval(1000);
  loop.advance(900);
  EXPECT_TRUE(fired.empty());
  loop.advance(100);
  EXPECT_EQ(fired, std::vector<std::string>{"t@61500"});

  t->setEnabled(false);
  loop.advance(5000);
  EXPECT_EQ(fired.size(), 1u);
  // The timer is re-enabled at 66500, so it is next due at 67500. After 999 ms it has not fired
  // yet, and the redundant enable does not push that back.
  t->setEnabled(true);  // enabling restarts the count
  loop.advance(999);
  EXPECT_EQ(fired.size(), 1u);
  t->setEnabled(true);  // already enabled: no restart
  loop.advance(1);
  EXPECT_EQ(fired.back(), "t@67500");
}

TEST_F(TimerLog, AHandlerMayChangeItsOwnIntervalOrDestroyAnotherTimer) {
  std::unique_ptr<Timer> other = make("other", 50);
  other->setEnabled(true);
  std::unique_ptr<Timer> self;
  // The handler sets its own interval to 100, so it fires at 10, 110 and 210. It also resets
  // "other" at 10, before that timer's first firing at 50, so "other" never appears in the log.
  self = loop.createTimer(10, [&] {
    fired.push_back("self@" + std::to_string(loop.nowMs()));
    self->setInterval(100);
    other.reset();
  });
  self->setEnabled(true);
  loop.advance(250);
  EXPECT_EQ(fired, (std::vector<std::string>{"self@10", "self@110", "self@210"}));
}

TEST_F(TimerLog, ProcessEventsRunsPostedTasksAndEndProgramStopsTheCaller) {
  int ran = 0;
  loop.post([&] { ++ran; });
  loop.processEvents();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(loop.processEventsCalls(), 1);
  // endProgram records the exit code and then throws ProgramEnded, which unwinds the caller.
  EXPECT_THROW(loop.endProgram(3), ProgramEnded);
  EXPECT_TRUE(loop.ended());
  EXPECT_EQ(loop.exitCode(), 3);
}

}  // namespace
}  // namespace ov::fake
