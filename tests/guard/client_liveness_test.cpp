// The guard's reading of its client's heartbeats, on a clock of the test's
// own: when the cover holds the grabs below the lock, when it lets the lock
// take them, when it covers, when the client is ended.
#include <gtest/gtest.h>

#include "guard/client_liveness.h"

namespace ov::guard {
namespace {

using Clock = ClientLiveness::Clock;
using std::chrono::milliseconds;

struct Beats {
  Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  ClientLiveness live{start};
  Clock::time_point at(int ms) const { return start + milliseconds(ms); }
  // Beats every 200 ms from..to (inclusive) with these fields.
  void beat(int from, int to, const std::string& state, const std::string& holds) {
    for (int t = from; t <= to; t += ClientLiveness::kBeatMs) ASSERT_TRUE(live.beat(at(t), state, holds));
  }
};

TEST(ClientLiveness, ANewClientIsCoveredUntilItsLockHoldsAndEndedWhenItNeverSpeaks) {
  Beats b;
  // Not heard yet: its lock may go above the cover, which keeps the grabs.
  EXPECT_EQ(b.live.mode(b.at(0)), CoverMode::Holding);
  EXPECT_FALSE(b.live.endReason(b.at(ClientLiveness::kFirstBeatMs)));
  EXPECT_TRUE(b.live.endReason(b.at(ClientLiveness::kFirstBeatMs + 1)));

  // The handover in its order: not up, up and waiting for the grabs, holding.
  Beats c;
  c.beat(1000, 1000, "-1", "0");
  EXPECT_EQ(c.live.mode(c.at(1100)), CoverMode::Holding);
  c.beat(1200, 1200, "-1", "2");
  EXPECT_EQ(c.live.mode(c.at(1300)), CoverMode::Backdrop);
  EXPECT_TRUE(c.live.waitingForGrabs());
  c.beat(1400, 1600, "-1", "1");
  EXPECT_FALSE(c.live.waitingForGrabs());
  EXPECT_EQ(c.live.mode(c.at(1700)), CoverMode::Hidden);
  EXPECT_FALSE(c.live.endReason(c.at(1700)));
}

TEST(ClientLiveness, WhatEachReportMeans) {
  struct Case {
    const char* what;
    std::string state, holds;
    CoverMode expected;
  };
  const Case cases[] = {
      {"locked, the lock holds", "0", "1", CoverMode::Hidden},
      {"a customer session", "1", "0", CoverMode::Hidden},
      {"locked, not connected, holds", "-1", "1", CoverMode::Hidden},
      {"locked, the lock does not hold", "2", "0", CoverMode::Holding},
      {"state 13, does not hold", "13", "0", CoverMode::Holding},
      {"locked, the lock up and waiting for the grabs", "0", "2", CoverMode::Backdrop},
      {"a customer session whatever the lock says", "1", "2", CoverMode::Hidden},
  };
  for (const auto& c : cases) {
    Beats b;
    b.beat(0, 0, c.state, c.holds);
    EXPECT_EQ(b.live.mode(b.at(100)), c.expected) << c.what;
  }
  // Reports that make no sense are no reports.
  for (auto [state, holds] : {std::pair{"", "1"}, {"x", "1"}, {"1x", "0"}, {"0", "yes"}, {"0", ""}, {"0", "3"}}) {
    Beats b;
    EXPECT_FALSE(b.live.beat(b.at(0), state, holds)) << state << "|" << holds;
    EXPECT_FALSE(b.live.heard());
  }
}

TEST(ClientLiveness, SilenceCoversAtOnceAndEndsTheClientSomeSecondsLater) {
  Beats b;
  b.beat(0, 1000, "0", "1");
  EXPECT_EQ(b.live.mode(b.at(1000 + ClientLiveness::kSilenceMs)), CoverMode::Hidden);
  EXPECT_EQ(b.live.mode(b.at(1001 + ClientLiveness::kSilenceMs)), CoverMode::Covering);
  EXPECT_FALSE(b.live.endReason(b.at(1000 + ClientLiveness::kSilenceMs + ClientLiveness::kEndAfterMs)));
  EXPECT_TRUE(b.live.endReason(b.at(1001 + ClientLiveness::kSilenceMs + ClientLiveness::kEndAfterMs)));
  // A holding report after the silence takes the cover down again.
  b.beat(2000, 2000, "0", "1");
  EXPECT_EQ(b.live.mode(b.at(2100)), CoverMode::Hidden);
  EXPECT_FALSE(b.live.endReason(b.at(2100)));
}

TEST(ClientLiveness, ALockThatDoesNotHoldGetsAGraceThenTheCoverThenItsEnd) {
  Beats b;
  b.beat(0, 1000, "0", "1");
  b.beat(1200, 1200 + ClientLiveness::kGraceMs, "0", "0");
  EXPECT_EQ(b.live.mode(b.at(1200 + ClientLiveness::kGraceMs)), CoverMode::Holding);
  // Waiting for the grabs buys no time: the grace counts from the first bad report.
  b.beat(1400 + ClientLiveness::kGraceMs, 1400 + ClientLiveness::kGraceMs, "0", "2");
  EXPECT_EQ(b.live.mode(b.at(1400 + ClientLiveness::kGraceMs)), CoverMode::Covering);
  const int end = 1200 + ClientLiveness::kGraceMs + ClientLiveness::kEndAfterMs;
  b.beat(1600 + ClientLiveness::kGraceMs, end, "0", "0");
  EXPECT_FALSE(b.live.endReason(b.at(end)));
  EXPECT_TRUE(b.live.endReason(b.at(end + 1)));
}

TEST(ClientLiveness, StopsAndSilencesDoNotBuyANewGrace) {
  // Good, then a silence long enough to cover, then reports that do not
  // hold: the bad stretch began with the silence.
  Beats b;
  b.beat(0, 1000, "0", "1");
  b.beat(1000 + ClientLiveness::kGraceMs, 1000 + ClientLiveness::kGraceMs, "0", "0");
  EXPECT_EQ(b.live.mode(b.at(1001 + ClientLiveness::kGraceMs)), CoverMode::Covering);

  // Reports that never hold, interrupted by silences, keep their first start.
  Beats c;
  c.beat(0, 400, "0", "0");
  c.beat(1000, 1400, "0", "0");
  c.beat(2000, 2000, "0", "0");
  EXPECT_EQ(c.live.mode(c.at(2000)), CoverMode::Covering);

  // A stopped or traced client is covered and ended, whatever it said.
  for (bool stop : {true, false}) {
    Beats d;
    d.beat(0, 400, "0", "1");
    stop ? d.live.stopped() : d.live.traced();
    EXPECT_EQ(d.live.mode(d.at(400)), CoverMode::Covering);
    EXPECT_TRUE(d.live.endReason(d.at(400)));
    d.beat(600, 600, "1", "0");
    EXPECT_EQ(d.live.mode(d.at(600)), CoverMode::Covering);
  }
}

TEST(ClientLiveness, AClosedChannelCoversAtOnceEndsLaterAndCountsWhatHeldBefore) {
  Beats b;
  EXPECT_FALSE(b.live.everHeld());
  b.beat(0, 400, "0", "1");
  b.live.channelClosed(b.at(410));
  EXPECT_EQ(b.live.mode(b.at(410)), CoverMode::Covering);
  EXPECT_TRUE(b.live.everHeld());
  EXPECT_FALSE(b.live.endReason(b.at(410 + ClientLiveness::kEndAfterMs)));
  EXPECT_TRUE(b.live.endReason(b.at(411 + ClientLiveness::kEndAfterMs)));

  Beats never;  // reports, but its lock never holds
  never.beat(0, 3000, "0", "0");
  EXPECT_FALSE(never.live.everHeld());
  never.beat(3200, 3200, "1", "0");  // a customer session counts as held
  EXPECT_TRUE(never.live.everHeld());
}

}  // namespace
}  // namespace ov::guard
