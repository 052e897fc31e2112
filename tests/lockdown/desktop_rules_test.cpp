/*
 * Drives the desktop lockdown rules through the session fixture. A faked process list gives each
 * program a pid, a profile delivered through the fake XML source sets policies, and a
 * window-created or window-activated hook decides whether a window is closed, hidden or left
 * alone. Parameterised tables check that each Explorer policy closes only its own program,
 * whatever the case of the value name, and only until the default policy. Other tests cover
 * registry persistence, the need to apply policies, shutdown blocking, desktop hiding, the
 * start-menu rule and task managers while Ctrl+Alt+Del is blocked.
 */
#include <gtest/gtest.h>

#include "lockdown/desktop_rules.h"
#include "session/session_fixture.h"

namespace ov::testing {
namespace {

// Wraps one policy in the XML the profile carries; the value is text, so a test can also send a
// non-number.
std::string policy(const std::string& category, const std::string& name, const std::string& value) {
  return "<Policy><Category>" + category + "</Category><Name>" + name + "</Name><Value>" + value +
         "</Value></Policy>";
}

class DesktopRulesTest : public SessionFixture {
 protected:
  void SetUp() override {
    // Each pid from 50 to 56 runs one program, and tests name a program by its pid; 54, xterm, is
    // the one that no rule here targets.
    fp.processes.processes = {{"/usr/bin/gnome-system-monitor", 50}, {"/usr/bin/dconf-editor", 51},
                              {"/usr/bin/gmrun", 52},                {"/usr/bin/gnome-control-center", 53},
                              {"/usr/bin/xterm", 54},                {"/usr/bin/jgmenu", 55},
                              {"/usr/bin/pcmanfm", 56}};
    start();
    // With Ctrl+Alt+Del allowed, the task-manager rule leaves pid 50 open, so only policies decide
    // what closes.
    globals.CtrlAltDelEnabled = true;
  }
  // A new customer session, whose profile arrives.
  void profileArrives(const std::string& policies) {
    // State 0 and then state 1 begins a new customer session, and the pending profile request is
    // completed with the given policies.
    state(0);
    state(1);
    globals.CtrlAltDelEnabled = true;  // the server allows the task list: only the policies count
    fp.xml.complete(true, "<Profile><Policies>" + policies + "</Policies></Profile>");
  }
  // A window of that program appears; true when it was closed.
  bool closedOnSight(ProcessId pid) {
    Hwnd w = addWindow("Frame", pid);
    fp.windows.deliver(mainHwnd(), kHookWindowCreated, w);
    return !fp.windows.isWindow(w);
  }
};

struct ProgramCase {
  const char* valueName;
  ProcessId barred;  // the program the policy closes
};

class ClosesPrograms : public DesktopRulesTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ClosesPrograms, OnlyWhileThePolicyIsOn) {
  const auto& c = GetParam();
  EXPECT_FALSE(closedOnSight(c.barred)) << "no policy yet";
  profileArrives(policy("Explorer", c.valueName, "1"));
  EXPECT_TRUE(closedOnSight(c.barred));
  EXPECT_FALSE(closedOnSight(54)) << "an unlisted program stays";
  profileArrives(policy("Explorer", c.valueName, "0"));
  EXPECT_FALSE(closedOnSight(c.barred)) << "value 0 is off";
  profileArrives(policy("Explorer", c.valueName, "1"));
  // The default policy must lift the rule even though the last profile still lists it.
  ws.Client.ApplyDefaultPolicy();
  EXPECT_FALSE(closedOnSight(c.barred)) << "the default policy undoes it";
}

INSTANTIATE_TEST_SUITE_P(Table, ClosesPrograms,
                         ::testing::Values(ProgramCase{"DisableTaskMgr", 50}, ProgramCase{"DisableRegistryTools", 51},
                                           ProgramCase{"NoRun", 52}, ProgramCase{"NoControlPanel", 53},
                                           ProgramCase{"norun", 52}));  // value names in any case

TEST_F(DesktopRulesTest, PoliciesStayWrittenToTheRegistry) {
  profileArrives(policy("System", "DisableTaskMgr", "1"));
  RegValue v;
  ASSERT_EQ(fp.registry.queryValue(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                   "DisableTaskMgr", &v),
            RegStatus::Ok);
  // The policy key holds a DWORD of 1, the value the profile sent.
  EXPECT_EQ(v.asDword(), 1u);
}

TEST_F(DesktopRulesTest, APolicyTakesEffectOnlyWhenApplied) {
  // A profile that stops at a bad policy writes the ones before it but does
  // not apply them, as the shell is not restarted either.
  profileArrives(policy("System", "DisableTaskMgr", "1") + policy("System", "NoRun", "x"));
  EXPECT_FALSE(closedOnSight(50));
  ws.Client.ApplyPolicy();  // command 29
  EXPECT_TRUE(closedOnSight(50));
}

TEST_F(DesktopRulesTest, NoCloseBlocksShutdownUntilTheDefaultPolicy) {
  profileArrives(policy("Explorer", "NoClose", "1"));
  EXPECT_TRUE(fp.guard.shutdownBlocked);
  fp.guard.calls.clear();
  ws.Client.ApplyPolicy();
  EXPECT_FALSE(contains(fp.guard.calls, "block shutdown")) << "told once, not on every apply";
  ws.Client.ApplyDefaultPolicy();
  EXPECT_FALSE(fp.guard.shutdownBlocked);
  EXPECT_TRUE(contains(fp.guard.calls, "allow shutdown"));
}

TEST_F(DesktopRulesTest, NoDesktopHidesTheDesktopWindowsAndTheDefaultPolicyShowsThem) {
  fake::FakeWindowSystem::Window desktop;
  desktop.className = "Pcmanfm";
  desktop.pid = 56;
  desktop.desktop = true;
  Hwnd before = fp.windows.addWindow(desktop);
  profileArrives(policy("Explorer", "NoDesktop", "1"));
  EXPECT_FALSE(fp.windows.windows[before].visible);

  Hwnd later = fp.windows.addWindow(desktop);  // the desktop program starts again
  fp.windows.deliver(mainHwnd(), kHookWindowCreated, later);
  EXPECT_FALSE(fp.windows.windows[later].visible);
  EXPECT_TRUE(fp.windows.isWindow(later)) << "hidden, not closed";

  ws.Client.ApplyDefaultPolicy();
  EXPECT_TRUE(fp.windows.windows[before].visible);
  EXPECT_TRUE(fp.windows.windows[later].visible);
}

TEST_F(DesktopRulesTest, NoStartButtonClosesStandAloneMenusAndSaysSoOnce) {
  profileArrives(policy("Explorer", "NoStartButton", "1"));
  EXPECT_TRUE(closedOnSight(55));
  ws.Client.ApplyPolicy();
  int said = 0;
  // Counts log lines naming the policy; after the profile and a later ApplyPolicy there is still
  // only one.
  for (const std::string& line : fp.log.lines) said += line.find("NoStartButton") != std::string::npos;
  EXPECT_EQ(said, 1);
  // Value 2 does not keep the rule on: the menu at pid 55 is left open.
  profileArrives(policy("Explorer", "NoStartButton", "2"));
  EXPECT_FALSE(closedOnSight(55));
}

struct TaskManagerCase {
  ProcessId pid;
  bool ctrlAltDelEnabled;
  bool closed;
};

class LinuxTaskManagers : public DesktopRulesTest, public ::testing::WithParamInterface<TaskManagerCase> {};

TEST_P(LinuxTaskManagers, ClosedWhileCtrlAltDelIsBlocked) {
  // Only the flag and the pid change: pid 50 closes only while Ctrl+Alt+Del is blocked, and pid 54
  // never closes.
  globals.CtrlAltDelEnabled = GetParam().ctrlAltDelEnabled;
  Hwnd w = addWindow("Gnome-system-monitor", GetParam().pid);
  fp.windows.deliver(mainHwnd(), kHookWindowActivated, w);
  EXPECT_EQ(!fp.windows.isWindow(w), GetParam().closed);
}

INSTANTIATE_TEST_SUITE_P(StepF, LinuxTaskManagers,
                         ::testing::Values(TaskManagerCase{50, false, true}, TaskManagerCase{50, true, false},
                                           TaskManagerCase{54, false, false}));

TEST(KnownPrograms, TaskManagersAreOneTableForBothRules) {
  // Every name the table lists as a task manager must pass IsTaskManager; an unknown or empty name
  // must not.
  for (std::string_view exe : KnownPrograms(ProgramKind::TaskManager)) EXPECT_TRUE(IsTaskManager(exe));
  EXPECT_FALSE(IsTaskManager("xterm"));
  EXPECT_FALSE(IsTaskManager(""));
}

}  // namespace
}  // namespace ov::testing
