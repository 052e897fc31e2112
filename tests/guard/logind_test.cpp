// The guard service's view of logind, against the stand-in on a private bus:
// the sessions it announces, the calls that lock and end a session, and the
// shutdown inhibitor held while its descriptor is open.
#include "guard/logind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "guard/shutdown_inhibitor.h"
#include "posix/child_process.h"

namespace ov::guard {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

// Each line is kept as "where: what", so a test can count the reports a call produced; the first
// test expects exactly one, from the refused lock.
struct RecordingLog : Log {
  void write(const std::string& where, const std::string& what) override { lines.push_back(where + ": " + what); }
  std::vector<std::string> lines;
};

class LogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    // The record file carries the process id so separate test runs do not share it, and is removed
    // first so leftover lines cannot join this run's.
    record = fs::temp_directory_path() / ("ov-guard-logind-" + std::to_string(getpid()) + ".txt");
    fs::remove(record);
    bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"});
    // With --print-address the daemon's first output line is the bus address; an empty line means
    // the bus never came up.
    address = bus->readLine();
    ASSERT_FALSE(address.empty()) << "the private bus did not start";
    logind = std::make_unique<ChildProcess>(std::vector<std::string>{OV_FAKE_LOGIND, address, record.string()});
    ASSERT_EQ(logind->readLine(), "ready");
  }
  void TearDown() override {
    logind.reset();
    bus.reset();
    fs::remove(record);
  }
  std::string recorded() {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path record;
  std::string address;
  std::unique_ptr<ChildProcess> bus, logind;
  RecordingLog log;
};

TEST_F(LogindTest, AnnouncedSessionsAreSeenWithTheirDisplayUserAndLeader) {
  Logind l(address, log);
  ASSERT_TRUE(l.connected());
  EXPECT_TRUE(l.sessions().empty());
  logind->writeLine("session c3 1001 customer :5 4242");
  ASSERT_EQ(logind->readLine(), "ok");
  const auto sessions = l.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  const SessionInfo& s = sessions[0];
  EXPECT_EQ(s.id, "c3");
  EXPECT_EQ(s.uid, 1001u);
  EXPECT_EQ(s.user, "customer");
  EXPECT_EQ(s.display, ":5");
  EXPECT_EQ(s.seat, "seat0");
  EXPECT_EQ(s.leader, 4242);
  EXPECT_TRUE(s.guarded());
  EXPECT_TRUE(l.lockSession("c3"));
  EXPECT_TRUE(l.terminateSession("c3"));
  EXPECT_FALSE(l.lockSession("c9"));  // no such session: refused and logged
  // The refused lock of c9 still appears: the call reached logind, which refused it.
  EXPECT_EQ(recorded(), "LockSession c3\nTerminateSession c3\nLockSession c9\n");
  ASSERT_EQ(log.lines.size(), 1u);
  logind->writeLine("remove c3");
  ASSERT_EQ(logind->readLine(), "ok");
  EXPECT_TRUE(l.sessions().empty());
}

TEST_F(LogindTest, OnlyACustomersLocalX11SessionOnASeatIsGuarded) {
  // The fields in order are id, uid, user, seat, display, type, class, state, remote and leader;
  // the baseline is guarded, and each change below alters one field, so each case shows that one
  // condition alone drops the guard.
  SessionInfo s{"c1", 1001, "customer", "seat0", ":0", "x11", "user", "active", false, 10};
  EXPECT_TRUE(s.guarded());
  for (auto change : std::vector<std::function<void(SessionInfo&)>>{
           [](SessionInfo& x) { x.type = "wayland"; }, [](SessionInfo& x) { x.seat.clear(); },
           [](SessionInfo& x) { x.display.clear(); }, [](SessionInfo& x) { x.remote = true; },
           [](SessionInfo& x) { x.sessionClass = "greeter"; }, [](SessionInfo& x) { x.state = "closing"; },
           [](SessionInfo& x) { x.uid = 0; }}) {
    SessionInfo other = s;
    change(other);
    EXPECT_FALSE(other.guarded());
  }
}

TEST_F(LogindTest, TheShutdownInhibitorIsHeldUntilReleased) {
  Logind l(address, log);
  ShutdownInhibitor inhibitor(l);
  EXPECT_TRUE(inhibitor.set(true));
  EXPECT_TRUE(inhibitor.set(true));  // held once
  EXPECT_TRUE(inhibitor.blocked());
  EXPECT_TRUE(inhibitor.set(false));
  EXPECT_FALSE(inhibitor.blocked());
  for (int i = 0; i < 100 && recorded().find("Released") == std::string::npos; ++i) usleep(20000);
  // A single Inhibit line confirms the second set(true) took no second lock.
  EXPECT_EQ(recorded(), "Inhibit shutdown block\nReleased shutdown\n");
}

}  // namespace
}  // namespace ov::guard
