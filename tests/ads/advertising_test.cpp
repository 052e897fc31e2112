// The advertisement countdown and window on virtual time.
#include "ads/advertising.h"

#include <gtest/gtest.h>

#include "link/message_fields.h"
#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

class AdvertisingTest : public ::testing::Test {
 protected:
  AdvertisingTest() { session.wsState = 0; }

  fake::FakeFormView* adView() { return fp.ui.view(FormKind::Advertisement); }
  bool showing() { return adView() && adView()->visible(); }
  // The platform activates the window it has just shown.
  void activate() { adView()->events()->onActivate(); }
  std::vector<std::string> urls() {
    std::vector<std::string> out;
    for (const auto& n : adView()->navigations) out.push_back(n.url);
    return out;
  }
  void profile(const std::string& message) { ads.SaveAdProfile(MessageFields(message)); }
  // Countdown over, window shown and activated, first advertisement loaded.
  void openAfter(long long ms) {
    fp.loop.advance(ms);
    ASSERT_TRUE(showing());
    activate();
    fp.loop.advance(1);
  }

  fake::FakePlatform fp;
  Platform platform = fp.platform();
  FormRegistry forms;
  Globals globals;
  SessionRecord session;
  Advertisements ads{platform, forms, globals, session};
};

TEST_F(AdvertisingTest, TheProfileIsStored) {
  profile("32|30|2|http://ads/1.htm|10|http://ads/2.htm|2.5");
  EXPECT_EQ(session.StartAdAfter, 30);
  EXPECT_EQ(globals.AdCount, 2);
  ASSERT_EQ(globals.AdProfile.size(), 2u);
  EXPECT_EQ(globals.AdProfile[1].url, "http://ads/2.htm");
  EXPECT_EQ(globals.AdProfile[1].time, "2.5");
  EXPECT_TRUE(ads.countdown().enabled());
  EXPECT_EQ(ads.countdown().interval(), 30000);

  // Fields beyond the 300th are not read.
  std::string message = "32|5|150";
  for (int i = 1; i <= 150; ++i) message += "|http://ads/" + std::to_string(i) + "|1";
  profile(message);
  EXPECT_EQ(globals.AdProfile[148].url, "http://ads/149");
  EXPECT_EQ(globals.AdProfile[148].time, "");
  EXPECT_EQ(globals.AdProfile[147].time, "1");
}

TEST_F(AdvertisingTest, DuringASessionTheProfileStartsNoCountdown) {
  session.wsState = 1;
  profile("32|30|1|http://ads/1.htm|10");
  EXPECT_FALSE(ads.countdown().enabled());
  fp.loop.advance(120000);
  EXPECT_EQ(adView(), nullptr);
}

TEST_F(AdvertisingTest, ZeroDelayNeverOpens) {
  profile("32|0|1|http://ads/1.htm|10");
  fp.loop.advance(3600 * 1000);
  EXPECT_EQ(adView(), nullptr);
}

TEST_F(AdvertisingTest, OpensAfterTheDelayAndRotatesOnlyAdsWithATime) {
  profile("32|30|2|http://ads/1.htm|10|http://ads/2.htm|0");
  fp.loop.advance(29999);
  EXPECT_EQ(adView(), nullptr);
  openAfter(1);
  const RectTwips g = adView()->geometry();
  EXPECT_EQ(g.left, -10);
  EXPECT_EQ(g.top, -10);
  EXPECT_EQ(g.width, 15360 + 60);
  EXPECT_EQ(g.height, 11520 + 60);
  EXPECT_NE(std::find(fp.windows.calls.begin(), fp.windows.calls.end(),
                      "topmost " + std::to_string(adView()->handle()) + " 1"),
            fp.windows.calls.end());
  EXPECT_EQ(urls(), (std::vector<std::string>{"about:blank", "http://ads/1.htm"}));

  fp.loop.advance(9999);
  EXPECT_EQ(urls().size(), 2u);
  fp.loop.advance(1 + 40000);
  EXPECT_EQ(urls(), (std::vector<std::string>{"about:blank", "http://ads/1.htm", "http://ads/1.htm",
                                              "http://ads/1.htm", "http://ads/1.htm", "http://ads/1.htm",
                                              "http://ads/1.htm"}));
  EXPECT_TRUE(ads.countdown().enabled());  // the countdown goes on while showing
}

TEST_F(AdvertisingTest, SixteenMouseMovesSinceTheLastAdCloseTheWindow) {
  profile("32|30|2|http://ads/1.htm|10|http://ads/2.htm|10");
  openAfter(30000);
  adView()->completeNavigation();
  for (int i = 0; i < 10; ++i) adView()->events()->onPageMouseMove();
  fp.loop.advance(10000);  // advertisement 2: the count starts again
  EXPECT_EQ(urls().back(), "http://ads/2.htm");
  adView()->completeNavigation();
  for (int i = 0; i < 15; ++i) adView()->events()->onPageMouseMove();
  EXPECT_TRUE(showing());
  adView()->events()->onPageMouseMove();
  EXPECT_EQ(adView(), nullptr);
  EXPECT_FALSE(ads.countdown().enabled());
  EXPECT_EQ(ads.countdown().interval(), 0);
  fp.loop.advance(600000);
  EXPECT_EQ(adView(), nullptr);
}

TEST_F(AdvertisingTest, KeysCloseTheWindowAndAMouseMoveOverTheFormOnlyHidesIt) {
  profile("32|30|1|http://ads/1.htm|10");
  openAfter(30000);
  adView()->events()->onMouseMove();
  EXPECT_FALSE(showing());
  fp.loop.advance(29999);  // the countdown shows it again at its next tick
  EXPECT_TRUE(showing());

  adView()->completeNavigation();
  adView()->events()->onPageKeyDown();
  EXPECT_EQ(adView(), nullptr);

  ads.StartAdCountdown();
  openAfter(30000);
  int key = 32;
  adView()->events()->onKeyDown(&key, 0);
  EXPECT_EQ(adView(), nullptr);
}

TEST_F(AdvertisingTest, ResetAdTimersRestartsTheCountdown) {
  profile("32|30|1|http://ads/1.htm|10");
  fp.loop.advance(20000);
  ads.ResetAdTimers();
  fp.loop.advance(29999);
  EXPECT_EQ(adView(), nullptr);
  fp.loop.advance(1);
  EXPECT_TRUE(showing());
}

// The window manager activates the window only after the first 1 ms tick has
// loaded the first advertisement; the activation's blank page must not take
// that advertisement's slot.
TEST_F(AdvertisingTest, TheFirstAdvertisementKeepsItsSlotWhenActivationComesLate) {
  profile("32|30|2|http://ads/1.htm|10|http://ads/2.htm|10");
  fp.loop.advance(30000);
  ASSERT_TRUE(showing());
  fp.loop.advance(1);
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://ads/1.htm"}));
  activate();
  fp.loop.advance(1);
  EXPECT_EQ(urls(), (std::vector<std::string>{"http://ads/1.htm", "about:blank", "http://ads/1.htm"}));
  fp.loop.advance(9999);  // its whole slot from there
  EXPECT_EQ(urls().back(), "http://ads/1.htm");
  fp.loop.advance(1);
  EXPECT_EQ(urls().back(), "http://ads/2.htm");
}

// Activity during a customer session never starts the countdown, and a
// countdown still running when the session began shows nothing.
TEST_F(AdvertisingTest, NoCountdownDuringASession) {
  profile("32|30|1|http://ads/1.htm|10");
  session.wsState = 1;
  fp.loop.advance(20000);
  ads.ResetAdTimers();
  fp.loop.advance(600000);
  EXPECT_EQ(adView(), nullptr);
  EXPECT_FALSE(ads.countdown().enabled());

  session.wsState = 0;
  ads.ResetAdTimers();
  EXPECT_TRUE(ads.countdown().enabled());
  session.wsState = 1;
  ads.ResetAdTimers();
  fp.loop.advance(600000);
  EXPECT_EQ(adView(), nullptr);
  EXPECT_FALSE(ads.countdown().enabled());
}

TEST_F(AdvertisingTest, TheCustomersOwnNavigationsAreCancelled) {
  profile("32|30|1|http://ads/1.htm|10");
  openAfter(30000);
  for (const auto& n : adView()->navigations) EXPECT_EQ(n.url.rfind("cancelled:", 0), std::string::npos);
  adView()->completeNavigation();
  bool cancel = false;
  adView()->events()->onBeforeNavigate("http://shop.example/buy", true, &cancel);
  EXPECT_TRUE(cancel);
  adView()->completeNavigation();
  EXPECT_FALSE(adView()->events()->onPageContextMenu());
}

TEST_F(AdvertisingTest, WithNoAdToShowTheWindowStaysBlankWithoutSpinning) {
  for (const char* message : {"32|5|2|http://ads/1.htm|0|http://ads/2.htm|x", "32|5|0"}) {
    profile(message);
    openAfter(5000);
    fp.loop.advance(60000);
    EXPECT_EQ(urls(), (std::vector<std::string>{"about:blank"})) << message;
    EXPECT_EQ(ads.window().durationTimer()->interval(), 0);  // waits for a new profile, no timer
    ads.DeactivateAdvertisements();
  }
  // A new profile is picked up at once by a window that is showing.
  profile("32|5|0");
  openAfter(5000);
  profile("32|5|1|http://ads/new.htm|3");
  fp.loop.advance(1);
  EXPECT_EQ(urls().back(), "http://ads/new.htm");
  fp.loop.advance(3000);  // and rotates on its show time
  EXPECT_EQ(urls().size(), 3u);
  // A profile that changes nothing for a window showing advertisements does
  // not cut the one on screen short.
  profile("32|5|1|http://ads/new.htm|3");
  fp.loop.advance(2999);
  EXPECT_EQ(urls().size(), 3u);
  fp.loop.advance(1);
  EXPECT_EQ(urls().size(), 4u);
}

}  // namespace
}  // namespace ov
