/*
 * Checks the decisions RestartPolicy makes when the client ends. A table of cases each runs on a
 * fresh policy, so every decision there is a first end. One policy is then fed a run of quick
 * crashes to check the growing pause and its reset. The last test checks the text that describe
 * gives for an exit code and for a signal.
 */
#include "platform/linux/supervisor/restart_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace ov::supervisor {
namespace {

// A ChildEnd is built as {exited normally, exit code or signal number, run time in ms}, as the
// describe test and the one-second reset show.
struct Case {
  const char* what;
  ChildEnd end;
  bool sessionAlive;
  bool restart;
};

TEST(RestartPolicy, OnlyACleanCloseOrTheEndOfTheSessionStopsIt) {
  const Case cases[] = {
      {"clean close", {true, 0, 5000}, true, false},
      {"clean close, session over", {true, 0, 5000}, false, false},
      {"killed by a customer", {false, 9, 5000}, true, true},
      {"closed by SIGTERM", {true, 143, 5000}, true, true},
      {"crashed", {false, 11, 5000}, true, true},
      {"second instance", {true, 3, 100}, true, true},
      {"missing hook library", {true, 1, 100}, true, true},
      {"killed as the session ends", {false, 9, 5000}, false, false},
      {"SIGHUP as the session ends", {true, 129, 5000}, false, false},
  };
  for (const Case& c : cases) {
    // A fresh policy per case makes each decision a first end, which is why any restart here must
    // carry a pause of 0.
    RestartPolicy policy;
    const Decision d = policy.onChildEnd(c.end, c.sessionAlive);
    EXPECT_EQ(d.restart, c.restart) << c.what;
    if (d.restart) {
      EXPECT_EQ(d.delayMs, 0) << c.what << ": the first restart is at once";
    }
  }
}

TEST(RestartPolicy, RepeatedQuickEndsBackOffUpToALimitAndNeverGiveUp) {
  RestartPolicy policy;
  std::vector<int> pauses;
  for (int i = 0; i < 12; ++i) {
    const Decision d = policy.onChildEnd({false, 11, 200}, true);
    ASSERT_TRUE(d.restart);
    pauses.push_back(d.delayMs);
  }
  // The first quick end restarts at once, then the pause starts at 100 ms and doubles: 100, 200,
  // 400, 800, 1600, 3200, and the next double, 6400, is held at 5000.
  EXPECT_EQ(pauses, (std::vector<int>{0, 100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000, 5000, 5000}));

  // A run of a second or more resets the pause: the next kill restarts at once.
  EXPECT_EQ(policy.onChildEnd({false, 9, 1000}, true).delayMs, 0);
  // After the reset the backoff starts over: the first quick end gives 0 and the next one gives
  // 100.
  EXPECT_EQ(policy.onChildEnd({false, 9, 300}, true).delayMs, 0);
  EXPECT_EQ(policy.onChildEnd({false, 9, 300}, true).delayMs, 100);
}

TEST(RestartPolicy, DescribesHowTheClientEnded) {
  EXPECT_EQ(describe({true, 3, 0}), "exit code 3");
  // rfind from position 0 checks only the prefix, so text may follow "signal 9".
  EXPECT_EQ(describe({false, 9, 0}).rfind("signal 9", 0), 0u);
}

}  // namespace
}  // namespace ov::supervisor
