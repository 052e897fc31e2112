#include <gtest/gtest.h>

#include "lockdown/path_names.h"
#include "session/session_fixture.h"

namespace ov::testing {
namespace {

class HookTest : public SessionFixture {
 protected:
  void SetUp() override {
    fp.processes.processes = {{"C:\\WINDOWS\\system32\\taskmgr.exe", 50},
                              {"C:\\Program Files\\Editor\\Editor.EXE", 60},
                              {"cmd.exe", 70}};
    start();
  }
  void notify(std::uint32_t message, Hwnd window) { fp.windows.deliver(mainHwnd(), message, window); }
  bool recorded(Hwnd window) const { return ws.RunningApps.Item(OVApplications::keyOf(window)) != nullptr; }
};

struct TaskManagerCase {
  const char* className;
  const char* exe;
  bool ctrlAltDelEnabled;
  bool closed;
};

class TaskManager : public HookTest, public ::testing::WithParamInterface<TaskManagerCase> {};

TEST_P(TaskManager, ClosedOnlyWhileCtrlAltDelIsBlocked) {
  const auto& c = GetParam();
  fp.processes.processes = {{std::string("C:\\WINDOWS\\system32\\") + c.exe, 50}};
  globals.CtrlAltDelEnabled = c.ctrlAltDelEnabled;
  Hwnd tm = addWindow(c.className, 50, "Task Manager");
  notify(kHookWindowActivated, tm);
  EXPECT_EQ(!fp.windows.isWindow(tm), c.closed);
}

INSTANTIATE_TEST_SUITE_P(Rule, TaskManager,
                         ::testing::Values(TaskManagerCase{"#32770", "taskmgr.exe", false, true},
                                           TaskManagerCase{"#32770", "taskmgr.exe", true, false},
                                           TaskManagerCase{"#32770", "TaskMgr.exe", false, false},
                                           TaskManagerCase{"TaskManagerWindow", "taskmgr.exe", false, false}));

TEST_F(HookTest, RecordsNewWindowsOnlyDuringASession) {
  Hwnd editor = addWindow("EditorFrame", 60);
  notify(kHookWindowCreated, editor);
  EXPECT_FALSE(recorded(editor));  // locked, state -1

  state(1);
  notify(kHookWindowCreated, editor);
  ASSERT_TRUE(recorded(editor));
  const OVApplication* app = ws.RunningApps.Item(OVApplications::keyOf(editor));
  EXPECT_EQ(app->ProcessId, 60u);
  EXPECT_EQ(app->Name, "Editor.EXE");
  EXPECT_TRUE(app->Desktop);

  Hwnd other = addWindow("EditorFrame", 60);
  notify(kHookWindowActivated, other);  // activation alone does not record
  EXPECT_FALSE(recorded(other));

  Hwnd console = addWindow("ConsoleWindowClass", 70);
  notify(kHookWindowActivated, console);  // a console window does
  EXPECT_TRUE(recorded(console));

  notify(kHookWindowCreated, mainHwnd());  // never the session bar itself
  EXPECT_FALSE(recorded(mainHwnd()));
}

TEST_F(HookTest, WhileLockedAnotherProgramCannotKeepTheFocus) {
  Hwnd editor = addWindow("EditorFrame", 60);
  auto foregrounds = [&] {
    return std::count(fp.windows.calls.begin(), fp.windows.calls.end(), "foreground " + std::to_string(mainHwnd()));
  };
  const auto before = foregrounds();
  notify(kHookWindowActivated, editor);
  EXPECT_EQ(foregrounds(), before + 1);  // locked: the lock window takes the focus back

  notify(kHookWindowActivated, mainHwnd());  // its own windows keep it, the log-on dialog included
  EXPECT_EQ(foregrounds(), before + 1);

  state(1);
  const auto unlocked = foregrounds();
  notify(kHookWindowActivated, editor);
  EXPECT_EQ(foregrounds(), unlocked);
}

TEST_F(HookTest, SecondCreationKeepsTheRecordButReportsAgain) {
  state(1);
  link.sent.clear();
  Hwnd editor = addWindow("EditorFrame", 60);
  notify(kHookWindowCreated, editor);
  fp.windows.windows[editor].pid = 70;
  notify(kHookWindowCreated, editor);
  EXPECT_EQ(ws.RunningApps.Count(), 1u);
  EXPECT_EQ(ws.RunningApps.Item(1)->ProcessId, 60u);
  EXPECT_EQ(link.sent.size(), 2u);
}

TEST_F(HookTest, ReportCarriesClassHandleExeAndWindow) {
  link.sent.clear();
  Hwnd editor = addWindow("EditorFrame", 60);
  notify(kHookWindowCreated, editor);
  const std::string handle = std::to_string(fp.processes.openProcess(60));
  EXPECT_EQ(link.sent.back(), " 20|EditorFrame|" + handle + "|Editor.EXE|" + std::to_string(editor));

  // No process matches: the exe is empty and the handle repeats the last one.
  Hwnd orphan = addWindow("Orphan", 999);
  notify(kHookWindowActivated, orphan);
  EXPECT_EQ(link.sent.back(), " 20|Orphan|" + handle + "||" + std::to_string(orphan));
}

TEST_F(HookTest, DestroyedWindowLeavesTheListOnlyWhileUnlockedAndOnlyWhenGone) {
  state(1);
  Hwnd a = addWindow("A", 60), b = addWindow("B", 60);
  notify(kHookWindowCreated, a);
  notify(kHookWindowCreated, b);
  // A notification about a window that still exists is not believed.
  notify(kHookWindowDestroyed, a);
  EXPECT_TRUE(recorded(a));
  fp.windows.destroy(a);
  notify(kHookWindowDestroyed, a);
  EXPECT_FALSE(recorded(a));
  notify(kHookWindowDestroyed, 0xdead);  // never recorded: nothing happens
  EXPECT_EQ(ws.RunningApps.Count(), 1u);

  state(0);
  fp.windows.destroy(b);
  notify(kHookWindowDestroyed, b);
  EXPECT_TRUE(recorded(b));
}

TEST_F(HookTest, RemoveHooksRestoresTheWindowOnceAndAlwaysGoesOnline) {
  ws.hookModule.RemoveHooks();
  ws.hookModule.RemoveHooks();
  EXPECT_TRUE(fp.windows.subclasses[mainHwnd()].empty());
  EXPECT_EQ(std::count(fp.hooks.calls.begin(), fp.hooks.calls.end(), "UnsetCBTHook"), 1);
  EXPECT_EQ(std::count(fp.hooks.calls.begin(), fp.hooks.calls.end(), "goOnline"), 3);  // load, twice here
  link.sent.clear();
  notify(kHookWindowCreated, addWindow("A", 60));
  EXPECT_TRUE(link.sent.empty());  // unhooked: nothing handled
}

TEST_F(HookTest, HookCallsThatFailAreLoggedNotFatal) {
  fp.hooks.missingFunctions = {"UnsetCBTHook", "goOnline"};
  ws.hookModule.RemoveHooks();
  EXPECT_FALSE(globals.HooksSet);
  EXPECT_TRUE(contains(fp.hooks.calls, "UnsetShellHook"));
  EXPECT_TRUE(fp.log.contains("UnsetCBTHook"));
}

TEST_F(HookTest, ExeNameKeepsTheOldHandleWhenNoProcessMatches) {
  EXPECT_EQ(ws.hookModule.ExeNameFromProcessId(70), "cmd.exe");
  const auto handle = ws.hookModule.HookedProcessHandle();
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(ws.hookModule.ExeNameFromProcessId(12345), "");
  EXPECT_EQ(ws.hookModule.HookedProcessHandle(), handle);
  fp.processes.failSnapshot = true;
  EXPECT_EQ(ws.hookModule.ExeNameFromProcessId(70), "");
}

struct PathCase {
  const char* path;
  const char* folder;
  const char* file;
};

class SplitPathCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(SplitPathCases, SplitsAtTheLastSeparator) {
  std::string folder = "-", file = "-";
  SplitPath(GetParam().path, folder, file, "/cwd");
  EXPECT_EQ(folder, GetParam().folder);
  EXPECT_EQ(file, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitPathCases,
                         ::testing::Values(PathCase{"C:\\WINDOWS\\Explorer.EXE", "C:\\WINDOWS", "Explorer.EXE"},
                                           PathCase{"/usr/bin/xterm", "/usr/bin", "xterm"},
                                           PathCase{"notepad.exe", "/cwd", "notepad.exe"},
                                           PathCase{"C:\\dir\\", "-", "-"},  // ends with a separator
                                           PathCase{"", "/cwd", ""}));

TEST(PathNames, FileNameAndNul) {
  EXPECT_EQ(FileNameOfPath("C:\\a/b\\Prog.Exe"), "Prog.Exe");
  EXPECT_EQ(FileNameOfPath("C:\\dir\\"), "");
  EXPECT_EQ(TrimAtNull(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(TrimAtNull("abc"), "abc");
}

}  // namespace
}  // namespace ov::testing
