/*
 * Tests QtEventLoop's timers, posted tasks, clock and endProgram, each test on its own loop.
 * Timing checks wait with waitUntil for a condition and never rely on fixed sleeps; a slower
 * reference timer is used where a test must show that something did not happen.
 */
#include <gtest/gtest.h>

#include "platform/qt/qt_event_loop.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::waitUntil;

TEST(QtEventLoop, EnabledTimerTicksRepeatedly) {
  QtEventLoop loop;
  int ticks = 0;
  auto timer = loop.createTimer(5, [&] { ++ticks; });
  // A new timer starts disabled.
  EXPECT_FALSE(timer->enabled());
  timer->setEnabled(true);
  EXPECT_TRUE(waitUntil([&] { return ticks >= 3; }));
}

// A reference timer paces the test: by its third tick, the timers under
// test with shorter intervals would have fired if they could.
TEST(QtEventLoop, ZeroIntervalAndDisabledTimersNeverFire) {
  QtEventLoop loop;
  int zero = 0, disabled = 0, disabledAgain = 0, reference = 0;
  // Enabled with a 0 interval, this timer must stay silent yet still report itself enabled.
  auto zeroTimer = loop.createTimer(0, [&] { ++zero; });
  zeroTimer->setEnabled(true);
  auto disabledTimer = loop.createTimer(1, [&] { ++disabled; });
  auto toggled = loop.createTimer(1, [&] { ++disabledAgain; });
  toggled->setEnabled(true);
  // Disabling right after enabling must cancel the pending tick.
  toggled->setEnabled(false);
  auto pace = loop.createTimer(30, [&] { ++reference; });
  pace->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return reference >= 3; }));
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(disabled, 0);
  EXPECT_EQ(disabledAgain, 0);
  EXPECT_TRUE(zeroTimer->enabled());
  EXPECT_EQ(zeroTimer->interval(), 0);

  // Giving the zero-interval timer an interval starts it.
  zeroTimer->setInterval(1);
  EXPECT_TRUE(waitUntil([&] { return zero >= 1; }));
}

TEST(QtEventLoop, TimerMayDestroyItselfInItsTick) {
  QtEventLoop loop;
  int ticks = 0;
  std::unique_ptr<Timer> timer;
  timer = loop.createTimer(1, [&] {
    ++ticks;
    // Destroys the timer from inside its own tick; the test needs no crash and no further tick.
    timer.reset();
  });
  timer->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return timer == nullptr; }));
  int paced = 0;
  // Gives the loop time for a second tick to show up if the destroyed timer still had one.
  auto pace = loop.createTimer(10, [&] { ++paced; });
  pace->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return paced >= 2; }));
  EXPECT_EQ(ticks, 1);
}

TEST(QtEventLoop, PostedTasksRunLaterInOrderAndProcessEventsRunsThem) {
  QtEventLoop loop;
  std::vector<int> order;
  loop.post([&] { order.push_back(1); });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());  // not inside post
  // processEvents runs the queued tasks in the order they were posted.
  loop.processEvents();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtEventLoop, ClockIsMonotonic) {
  QtEventLoop loop;
  long long a = loop.nowMs();
  int ticks = 0;
  auto t = loop.createTimer(20, [&] { ++ticks; });
  t->setEnabled(true);
  ASSERT_TRUE(waitUntil([&] { return ticks >= 1; }));
  // At least one millisecond has passed once a 20 ms timer has ticked.
  EXPECT_GE(loop.nowMs(), a + 1);
}

TEST(QtEventLoopDeathTest, EndProgramEndsAtOnceWithTheCode) {
  // EXPECT_EXIT runs the block in a child process, which must end with code 7.
  EXPECT_EXIT(
      {
        QtEventLoop loop;
        loop.endProgram(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace ov::qt
