// The time-out warning sliding in and out on virtual time.
#include "dialogs/timeout_message_dialog.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

// Screen 15360 x 11520 twips; the window is 1500 high and rests up at
// 11520 - 1490 = 10030 or above, so 30 steps of 50 bring it up to 10020.
constexpr float kScreenW = 15360, kScreenH = 11520, kMainWidth = 4200;
constexpr float kUpTop = 10020;

class TimeoutMessageTest : public ::testing::Test {
 protected:
  TimeoutMessageTest() { globals.ServerName = "srv", globals.HttpPort = "80"; }

  fake::FakeFormView& view() { return *fp.ui.view(FormKind::TimeoutMessage); }
  float top() { return view().geometry().top; }
  bool shown() { return fp.ui.view(FormKind::TimeoutMessage) && view().visible(); }
  // Runs the slide until the window is up (waiting).
  void riseFully() {
    for (int i = 0; i < 200 && warning.DirectionIsUp; ++i) fp.loop.advance(10);
    ASSERT_FALSE(warning.DirectionIsUp);
  }

  fake::FakePlatform fp;
  Platform platform = fp.platform();
  FormRegistry forms;
  Globals globals;
  frmTimeoutMessage warning{platform, forms, globals, [] { return kMainWidth; }};
};

TEST_F(TimeoutMessageTest, FirstWarningRisesAfterHalfASecondFromBelowTheScreen) {
  warning.ShowMessage();
  const RectTwips g = view().geometry();
  EXPECT_EQ(g.left, kScreenW - kMainWidth);
  EXPECT_EQ(g.top, kScreenH);
  EXPECT_EQ(g.width, kMainWidth);
  EXPECT_EQ(g.height, 1500);
  EXPECT_EQ(view().browserRect.width, kMainWidth);
  EXPECT_EQ(view().browserRect.height, 1500);
  EXPECT_TRUE(view().visible());
  EXPECT_EQ(view().navigations.back().url, "http://srv:80/ws/wsTimeoutMessage.asp?msgID=502");
  EXPECT_NE(std::find(fp.windows.calls.begin(), fp.windows.calls.end(),
                      "topmost " + std::to_string(view().handle()) + " 1"),
            fp.windows.calls.end());

  fp.loop.advance(499);
  EXPECT_EQ(top(), kScreenH);
  fp.loop.advance(1);
  EXPECT_EQ(top(), kScreenH - 50);
  fp.loop.advance(290);  // 29 more steps of 10 ms: up
  EXPECT_EQ(top(), kUpTop);
  EXPECT_FALSE(warning.DirectionIsUp);
  EXPECT_EQ(warning.timer()->interval(), 9000);
}

TEST_F(TimeoutMessageTest, AFullCycleEndsJustBelowTheScreenHiddenAndStopped) {
  warning.ShowMessage();
  fp.loop.advance(500 + 290);
  fp.loop.advance(8999);
  EXPECT_EQ(top(), kUpTop);  // still waiting
  fp.loop.advance(1);        // the wait's tick: the first step down
  EXPECT_EQ(top(), kUpTop + 50);
  fp.loop.advance(290);
  EXPECT_TRUE(shown());
  fp.loop.advance(10000);
  EXPECT_FALSE(shown());
  EXPECT_EQ(top(), kUpTop + 31 * 50);
  EXPECT_GE(top(), kScreenH + 10);
  EXPECT_FALSE(warning.timer()->enabled());
}

TEST_F(TimeoutMessageTest, AClickWhileRisingLeavesItWhereItIsAndItRisesOnFromThere) {
  warning.ShowMessage();
  fp.loop.advance(500 + 40);  // five steps up
  view().completeNavigation();
  EXPECT_FALSE(view().click(ClickSnapshot{}));
  EXPECT_FALSE(shown());
  EXPECT_FALSE(warning.timer()->enabled());
  const float stoppedAt = top();
  EXPECT_EQ(stoppedAt, kScreenH - 250);
  fp.loop.advance(5000);
  EXPECT_EQ(top(), stoppedAt);

  warning.ShowMessage();
  EXPECT_TRUE(shown());
  EXPECT_EQ(top(), stoppedAt);
  fp.loop.advance(10);  // the timer kept its 10 ms
  EXPECT_EQ(top(), stoppedAt - 50);
}

TEST_F(TimeoutMessageTest, AClickWhileWaitingShowsTheNextWarningFullyUpForTwoWaits) {
  warning.ShowMessage();
  riseFully();
  view().completeNavigation();
  view().click(ClickSnapshot{});
  EXPECT_FALSE(shown());

  warning.ShowMessage();
  EXPECT_TRUE(shown());
  EXPECT_EQ(top(), kUpTop);
  fp.loop.advance(9000);  // one wait: rises a step and waits again
  EXPECT_EQ(top(), kUpTop - 50);
  EXPECT_FALSE(warning.DirectionIsUp);
  fp.loop.advance(8990);
  EXPECT_EQ(top(), kUpTop - 50);
  fp.loop.advance(10);  // the second wait is over: the first step down
  EXPECT_EQ(top(), kUpTop);
  fp.loop.advance(10);
  EXPECT_EQ(top(), kUpTop + 50);
}

TEST_F(TimeoutMessageTest, AWarningWhileFallingReversesIt) {
  warning.ShowMessage();
  riseFully();
  fp.loop.advance(9000 + 100);  // falling for ten steps
  const float falling = top();
  EXPECT_GT(falling, kUpTop);
  warning.ShowMessage();
  EXPECT_TRUE(warning.DirectionIsUp);
  riseFully();
  EXPECT_LE(top(), kUpTop);
  fp.loop.advance(8990);
  EXPECT_TRUE(shown());
  EXPECT_FALSE(warning.DirectionIsUp);
}

TEST_F(TimeoutMessageTest, AWarningWhileWaitingExtendsTheWait) {
  warning.ShowMessage();
  riseFully();
  fp.loop.advance(4000);
  warning.ShowMessage();   // the wait's count goes on
  fp.loop.advance(5000);   // end of the first wait: a step up, a new wait
  EXPECT_FALSE(warning.DirectionIsUp);
  const float up = top();
  fp.loop.advance(8990);
  EXPECT_EQ(top(), up);
  fp.loop.advance(20);
  EXPECT_GT(top(), up);  // falling now
}

TEST_F(TimeoutMessageTest, TheLockClosesItAndTheNextWarningStartsAfresh) {
  warning.ShowMessage();
  riseFully();
  forms.unloadAllBut(FormKind::Logon);
  EXPECT_EQ(warning.timer(), nullptr);
  warning.ShowMessage();
  EXPECT_EQ(top(), kScreenH);
  EXPECT_EQ(warning.timer()->interval(), 500);
}

}  // namespace
}  // namespace ov
