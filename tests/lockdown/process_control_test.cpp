#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace ov::testing {
namespace {

class ProcessTest : public SessionFixture {
 protected:
  void profile(const std::string& apps) {
    ASSERT_TRUE(ws.profile.loadText("<Profile><DisallowedApplications>" + apps +
                                    "</DisallowedApplications></Profile>"));
  }
  ProcessControl& control() { return ws.processControl; }
};

struct DisallowCase {
  const char* list;
  const char* exe;
  bool closed;
};

class Disallowed : public ProcessTest, public ::testing::WithParamInterface<DisallowCase> {};

TEST_P(Disallowed, WholeNameInAnyLetterCase) {
  profile(GetParam().list);
  Hwnd w = addWindow("Game", 80);
  fp.windows.windows[w].closesOnRequest = false;
  fp.processes.processes = {{"game.exe", 80}};
  control().DisallowedApplication(w, GetParam().exe);
  EXPECT_EQ(contains(fp.windows.calls, "postclose " + std::to_string(w)), GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Disallowed,
    ::testing::Values(DisallowCase{"<App>GAME.EXE</App>", "game.exe", true},
                      DisallowCase{"<App> game.exe</App>", "game.exe", false},  // a leading blank never matches
                      DisallowCase{"<App>game</App>", "game.exe", false},       // no partial match
                      DisallowCase{"<App>x.exe</App>\n  <App/>", "", true},      // empty entry, unknown exe
                      DisallowCase{"<App/>", "game.exe", false},
                      DisallowCase{"", "game.exe", false}));

TEST_F(ProcessTest, NoProfileClosesNothing) {
  Hwnd w = addWindow("Game", 80);
  control().DisallowedApplication(w, "");
  EXPECT_TRUE(fp.windows.calls.empty());
}

TEST_F(ProcessTest, WindowThatClosesInTimeIsNotTerminated) {
  fp.processes.processes = {{"slow.exe", 90}};
  Hwnd w = addWindow("Slow", 90);
  fp.windows.windows[w].closesOnRequest = false;
  // The program closes its window while the client waits.
  fp.processes.onWait = [&](ProcessId, int ms) {
    EXPECT_EQ(ms, 300);
    fp.windows.destroy(w);
  };
  control().CloseAndKillWindow(w);
  EXPECT_EQ(fp.processes.calls, std::vector<std::string>{"wait 90 300"});
}

TEST_F(ProcessTest, WindowThatStaysIsTerminated) {
  fp.processes.processes = {{"stuck.exe", 91}};
  Hwnd w = addWindow("Stuck", 91);
  fp.windows.windows[w].closesOnRequest = false;
  control().CloseAndKillWindow(w);
  EXPECT_EQ(fp.processes.calls, (std::vector<std::string>{"wait 91 300", "terminate 91 0"}));
}

TEST_F(ProcessTest, GoneWindowIsOnlyAskedToClose) {
  control().CloseAndKillWindow(0x7777);
  EXPECT_EQ(fp.windows.calls, std::vector<std::string>{"postclose " + std::to_string(0x7777)});
  EXPECT_TRUE(fp.processes.calls.empty());
}

TEST_F(ProcessTest, OwnFormsAreNeverClosed) {
  start();
  control().CloseForeignWindow(mainHwnd());
  EXPECT_TRUE(fp.processes.calls.empty());
  EXPECT_FALSE(contains(fp.windows.calls, "postclose " + std::to_string(mainHwnd())));
}

TEST_F(ProcessTest, WindowsOfTheClientsOwnProcessAreNeverClosedOrEnded) {
  // A window of the client that is no form, as the lock's cover.
  const ProcessId own = fp.system.processId();
  fp.processes.processes = {{"ovclient", own}};
  Hwnd cover = addWindow("Cover", own);
  fp.windows.windows[cover].closesOnRequest = false;
  control().CloseForeignWindow(cover);
  control().CloseAndKillWindow(cover);
  EXPECT_FALSE(contains(fp.windows.calls, "postclose " + std::to_string(cover)));
  EXPECT_TRUE(fp.processes.calls.empty());
}

TEST_F(ProcessTest, FindProcessIdByNamePicksTheFirstAndReturnsItsFullName) {
  fp.processes.processes = {{"C:\\WINDOWS\\system32\\svchost.exe", 4},
                            {"", 5},
                            {"C:\\WINDOWS\\Explorer.EXE", 10},
                            {"D:\\Other\\explorer.exe", 11}};
  std::string name = "explorer.exe";
  EXPECT_EQ(control().FindProcessIdByName(name), 10u);
  EXPECT_EQ(name, "C:\\WINDOWS\\Explorer.EXE");

  std::string missing = "nothere.exe";
  EXPECT_EQ(control().FindProcessIdByName(missing), 0u);
  EXPECT_EQ(missing, "nothere.exe");
}

TEST_F(ProcessTest, KillProcessUsesTheDebugPrivilegeOnNT) {
  fp.processes.processes = {{"a.exe", 20}, {"b.exe", 21}};
  EXPECT_TRUE(control().KillProcess(20, 0));
  EXPECT_EQ(fp.processes.calls, (std::vector<std::string>{"debug 1", "terminate 20 0", "debug 0"}));

  fp.processes.calls.clear();
  fp.processes.refuseDebugPrivilege = true;
  EXPECT_FALSE(control().KillProcess(21, 0));
  EXPECT_EQ(fp.processes.calls, std::vector<std::string>{"debug 1"});

  fp.processes.calls.clear();
  fp.system.platform = kPlatform9x;
  EXPECT_TRUE(control().KillProcess(21, 0));
  EXPECT_EQ(fp.processes.calls, std::vector<std::string>{"terminate 21 0"});
}

TEST_F(ProcessTest, ApplicationListKeepsOlderEntriesAndCleansUp) {
  OVApplications apps;
  apps.Add({1, 10, "one.exe", true}, "K1");
  apps.Add({1, 99, "dup.exe", true}, "K1");
  apps.Add({2, 20, "two.exe", true}, "K2");
  EXPECT_EQ(apps.Count(), 2u);
  EXPECT_EQ(apps.Item("K1")->Name, "one.exe");
  EXPECT_EQ(apps.Item(2)->Name, "two.exe");
  EXPECT_EQ(apps.Item("K9"), nullptr);
  EXPECT_EQ(apps.Item(3), nullptr);
  apps.Remove("K9");
  EXPECT_EQ(apps.Count(), 2u);

  Hwnd a = addWindow("A", 10), b = addWindow("B", 20);
  OVApplications running;
  running.Add({a, 10, "a.exe", true}, OVApplications::keyOf(a));
  running.Add({b, 20, "b.exe", true}, OVApplications::keyOf(b));
  CleanUpApplications(running, control());
  EXPECT_EQ(running.Count(), 0u);
  EXPECT_FALSE(fp.windows.isWindow(a));
  EXPECT_FALSE(fp.windows.isWindow(b));
}

TEST_F(ProcessTest, ARecordLeavesAWindowThatTookOverItsHandleAlone) {
  // The recorded program has gone and another program's window now has its handle.
  Hwnd reused = addWindow("Later", 77);
  OVApplications running;
  running.Add({reused, 10, "gone.exe", true}, OVApplications::keyOf(reused));
  running.Item(OVApplications::keyOf(reused))->Hide(fp.windows);
  EXPECT_TRUE(fp.windows.windows.at(reused).visible);
  CleanUpApplications(running, control());
  EXPECT_TRUE(fp.windows.isWindow(reused));
  EXPECT_TRUE(fp.processes.calls.empty());
}

}  // namespace
}  // namespace ov::testing
