// Power requests reach a stand-in logind on a private bus, never the machine's own.
#include "platform/posix/logind_power.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "posix/child_process.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

// Keeps each entry as "where: what" so tests can inspect what was logged.
struct RecordingLog : Log {
  void write(const std::string& where, const std::string& what) override { lines.push_back(where + ": " + what); }
  std::vector<std::string> lines;
};

class LogindPowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The private bus needs a dbus-daemon binary; without one the test is skipped.
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "no dbus-daemon";
    record = fs::temp_directory_path() / ("ov-logind-" + std::to_string(getpid()) + ".txt");
    fs::remove(record);
    bus = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"});
    // --print-address makes the daemon print its address as its first line; an empty line means it
    // never did so within readLine's wait.
    address = bus->readLine();
    ASSERT_FALSE(address.empty()) << "the private bus did not start";
  }
  void TearDown() override {
    // The fake logind ends before the bus it is connected to; each reset sends SIGTERM and waits.
    logind.reset();
    bus.reset();
    fs::remove(record);
  }
  void startLogind(bool refuse) {
    std::vector<std::string> argv{OV_FAKE_LOGIND, address, record.string()};
    if (refuse) argv.push_back("refuse");
    logind = std::make_unique<ChildProcess>(argv);
    // Waits until the fake owns the name, so later calls reach it.
    ASSERT_EQ(logind->readLine(), "ready");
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

TEST_F(LogindPowerTest, ShutdownAndRestartReachLogindWithoutPrompting) {
  startLogind(false);
  LogindPower power(address, &log);
  EXPECT_TRUE(power.enableShutdownPrivilege());
  EXPECT_TRUE(power.exitWindows(kExitShutdown | kExitForce | kExitPowerOff));
  EXPECT_TRUE(power.exitWindows(kExitReboot | kExitForce));
  // Both requests reach the fake with interactive=0, so the user is not prompted, and nothing is
  // logged.
  EXPECT_EQ(recorded(), "PowerOff interactive=0\nReboot interactive=0\n");
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(LogindPowerTest, RefusalIsFalseAndLogged) {
  startLogind(true);
  LogindPower power(address, &log);
  EXPECT_FALSE(power.exitWindows(kExitShutdown | kExitForce | kExitPowerOff));
  EXPECT_FALSE(power.exitWindows(kExitReboot | kExitForce));
  EXPECT_EQ(recorded(), "PowerOff interactive=0\nReboot interactive=0\n");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("Operation not allowed"), std::string::npos);
}

TEST_F(LogindPowerTest, NoLogindOrNoBusIsFalse) {
  // The bus runs but no fake was started, so nobody owns the name.
  LogindPower power(address, &log);  // nobody owns the name
  EXPECT_FALSE(power.exitWindows(kExitPowerOff));
  LogindPower nowhere("unix:path=/nonexistent/bus", &log);
  EXPECT_FALSE(nowhere.exitWindows(kExitReboot));
  // This call must not add a log entry: the count stays at 2, one for each failed call above.
  EXPECT_FALSE(power.exitWindows(kExitForce));  // neither off nor restart: nothing asked
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace ov
