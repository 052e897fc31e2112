// Window operations and hook.dll under Wine, with windows of other Wine
// processes (helpers/ov_window.exe).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "app/form.h"
#include "lockdown/logon_profile.h"
#include "lockdown/path_names.h"
#include "lockdown/process_control.h"
#include "platform/fake/fake_system.h"
#include "platform/win32/win32_hook_library.h"
#include "platform/win32/win32_system_info.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_window_system.h"
#include "win32_test_support.h"

namespace ov::win32 {
namespace {

using testing::Child;
using testing::helper;
using testing::press;

// One hook notification: the message and the window handle it carried in wParam.
struct Note {
  UINT message;
  HWND window;
};
// Globals, because recordProc cannot reach a fixture. Tests clear the vector they check before
// using it.
std::vector<Note> notes;
std::vector<UINT> keys;
std::vector<WPARAM> commands;

// The window procedure of every OwnWindow. It records hook notifications, key-downs and system
// commands. Everything except WM_SYSCOMMAND then goes on to DefWindowProcW.
LRESULT CALLBACK recordProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHookWindowCreated || message == kHookWindowActivated || message == kHookWindowDestroyed)
    notes.push_back({message, reinterpret_cast<HWND>(wParam)});
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) keys.push_back(static_cast<UINT>(wParam));
  if (message == WM_SYSCOMMAND) {
    // The low four bits of a WM_SYSCOMMAND wParam are used by the system, so they are masked off.
    // This lets the vector be compared with plain SC_ values.
    commands.push_back(wParam & 0xFFF0);
    return 0;  // no screen saver is started from a test
  }
  return DefWindowProcW(w, message, wParam, lParam);
}

// A top-level window of the test's own, recording what reaches it.
struct OwnWindow {
  HWND hwnd;
  explicit OwnWindow(const wchar_t* title, bool visible = true) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = recordProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"OvRecorder";
    // After the first window, registering the same class name fails. CreateWindowExW then uses the
    // class already registered, with the same procedure.
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr, nullptr,
                           wc.hInstance, nullptr);
    if (visible) ShowWindow(hwnd, SW_SHOW);
  }
  ~OwnWindow() { DestroyWindow(hwnd); }
};

// Dispatches this thread's messages until done() holds or ms milliseconds pass, and returns
// whether done held. done is tested after each drain, so a condition that is already true returns
// at once. Between rounds it sleeps up to 20 ms or until input arrives.
bool pumpUntil(const std::function<bool()>& done, DWORD ms = 15000) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    if (done()) return true;
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// The first notification `message` about a window of process `pid`.
HWND notedWindowOf(UINT message, DWORD pid) {
  // Notes are searched in arrival order. The owner is looked up at call time, so this needs the
  // window to still exist.
  for (const auto& n : notes) {
    DWORD owner = 0;
    GetWindowThreadProcessId(n.window, &owner);
    if (n.message == message && owner == pid) return n.window;
  }
  return nullptr;
}

bool noted(UINT message, HWND window) {
  // Compares handles only, so it still answers after the window is gone.
  return std::any_of(notes.begin(), notes.end(), [&](const Note& n) { return n.message == message && n.window == window; });
}

std::string lower(std::string s) {
  // Lowers byte by byte through unsigned char, which keeps bytes above 127 out of tolower as
  // negative values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Installs hook.dll's shell and CBT hooks, aimed at the hidden target window, so notifications
// about other processes' windows reach recordProc. TearDown removes them in the reverse order.
class HookDll : public ::testing::Test {
 protected:
  void SetUp() override {
    notes.clear();
    hooks.P95();
    hooks.SetShellHook(fromHwnd(target.hwnd));
    hooks.SetCBTHook(fromHwnd(target.hwnd));
  }
  void TearDown() override {
    hooks.UnsetCBTHook();
    hooks.UnsetShellHook();
    hooks.goOnline();
  }

  // Starts ov_window.exe and waits for hook.dll to report its window.
  HWND reportedWindow(Child& child) {
    // A child that never started gives nullptr at once, so callers ASSERT on the result.
    if (!child.started) return nullptr;
    pumpUntil([&] { return notedWindowOf(kHookWindowCreated, child.pi.dwProcessId) != nullptr; });
    // Looked up again, because pumpUntil only says whether the condition held, within its default
    // 15 seconds.
    return notedWindowOf(kHookWindowCreated, child.pi.dwProcessId);
  }

  // Members are built in declaration order: target exists before the hooks are aimed at it, and
  // text before windows and processes, which are built from it.
  OwnWindow target{L"hook target", false};
  Win32HookLibrary hooks{helper(L"hook.dll")};
  AnsiText text;
  Win32WindowSystem windows{text};
  Win32Processes processes{text};
};

TEST_F(HookDll, AnotherProgramsWindowIsReportedWithItsProgramAndClosedPolitely) {
  Child child(helper(L"ov_window.exe"), L"Visitor");
  HWND w = reportedWindow(child);
  ASSERT_NE(w, nullptr) << "hook.dll reported no window of the other process";
  const ProcessId pid = windows.windowProcess(fromHwnd(w));
  EXPECT_EQ(pid, child.pi.dwProcessId);
  // Waits for the window to show before its class and title are queried. A timeout is not checked
  // here.
  pumpUntil([&] { return IsWindowVisible(w); }, 5000);
  EXPECT_EQ(windows.className(fromHwnd(w)), "OvTestWindow");
  EXPECT_EQ(windows.findWindow("OvTestWindow", "Visitor"), fromHwnd(w));
  std::string exe;
  const auto all = processes.snapshot();
  ASSERT_TRUE(all.has_value());
  // Finds the child's path by pid in a full snapshot. It is lowercased because the case of the
  // path is not fixed.
  for (const auto& p : *all)
    if (p.pid == pid) exe = p.exe;
  EXPECT_TRUE(lower(exe).ends_with("\\ov_window.exe")) << exe;
  const auto ofProcess = Win32WindowSystem::windowsOf(pid);
  EXPECT_NE(std::find(ofProcess.begin(), ofProcess.end(), fromHwnd(w)), ofProcess.end());

  // The helper obeys the posted close. The destroy notification, the process exit and the invalid
  // handle follow in that order.
  ASSERT_TRUE(windows.postClose(fromHwnd(w)));
  EXPECT_TRUE(pumpUntil([&] { return noted(kHookWindowDestroyed, w); })) << "no report of the window's end";
  EXPECT_TRUE(processes.waitForExit(pid, 10000));
  EXPECT_FALSE(windows.isWindow(fromHwnd(w)));
}

TEST_F(HookDll, AWindowThatIgnoresCloseHasItsProgramEnded) {
  Child child(helper(L"ov_window.exe"), L"Stubborn stubborn");
  HWND w = reportedWindow(child);
  ASSERT_NE(w, nullptr);
  const ProcessId pid = windows.windowProcess(fromHwnd(w));
  // The test expects this title's window to survive both a sent and a posted close. The 300 ms
  // wait only shows it did not end soon.
  EXPECT_TRUE(windows.sendClose(fromHwnd(w)));  // answered, and ignored
  EXPECT_TRUE(windows.postClose(fromHwnd(w)));
  EXPECT_FALSE(processes.waitForExit(pid, 300));
  EXPECT_TRUE(windows.isWindow(fromHwnd(w)));
  EXPECT_TRUE(processes.terminate(pid, 1));
  EXPECT_TRUE(processes.waitForExit(pid, 10000));
  // Once the process is killed its window goes away, which the loop waits for.
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(w); }));
}

// The client's own rule on the Win32 adapters: a reported window whose
// program the profile disallows is closed, and its program ended when it
// keeps the window open; others are left alone.
TEST_F(HookDll, TheDisallowedApplicationRuleClosesOrEndsReportedPrograms) {
  fake::FakeLog log;
  fake::FakeXmlLoader xml;
  LogonProfile profile(xml, log);
  // The entry is in capitals while exeOf yields "ov_window.exe", so the test expects the rule to
  // match regardless of case.
  ASSERT_TRUE(profile.loadText("<Profile><DisallowedApplications><App>OV_WINDOW.EXE</App>"
                               "</DisallowedApplications></Profile>"));
  FormRegistry forms;
  Win32SystemInfo system(text, L"Local\\OrvaneTests-rule");
  ProcessControl control(windows, processes, system, forms, profile, log);
  // Looks the window's process up in ProcessControl's own list and keeps only the file name. "?"
  // means it was not found, which fails the ASSERT_EQ below.
  auto exeOf = [&](HWND w) {
    std::string name = "?";
    const ProcessId pid = windows.windowProcess(fromHwnd(w));
    for (const auto& p : control.BuildProcessList())
      if (p.pid == pid) name = FileNameOfPath(p.exe);
    return name;
  };

  Child polite(helper(L"ov_window.exe"), L"Polite");
  HWND w1 = reportedWindow(polite);
  ASSERT_NE(w1, nullptr);
  ASSERT_EQ(exeOf(w1), "ov_window.exe");
  control.DisallowedApplication(fromHwnd(w1), exeOf(w1));
  EXPECT_EQ(polite.exitCode(10000), 0) << "the polite program closed its window and ended by itself";

  Child stubborn(helper(L"ov_window.exe"), L"Stubborn stubborn");
  HWND w2 = reportedWindow(stubborn);
  ASSERT_NE(w2, nullptr);
  control.DisallowedApplication(fromHwnd(w2), exeOf(w2));
  EXPECT_EQ(stubborn.exitCode(10000), 0) << "it ignores WM_CLOSE: only the rule's TerminateProcess (code 0) ends it";

  Child other(helper(L"ov_window.exe"), L"Other");
  HWND w3 = reportedWindow(other);
  ASSERT_NE(w3, nullptr);
  // A name the profile does not list leaves the window open. exitCode(0) polls without waiting,
  // and -1 means the process is still running.
  control.DisallowedApplication(fromHwnd(w3), "notepad.exe");
  EXPECT_TRUE(IsWindow(w3));
  EXPECT_EQ(other.exitCode(0), -1);
}

TEST_F(HookDll, AfterUnsettingNothingMoreIsReported) {
  hooks.UnsetCBTHook();
  hooks.UnsetShellHook();
  Child child(helper(L"ov_window.exe"), L"Unwatched");
  ASSERT_TRUE(child.started);
  const DWORD pid = child.pi.dwProcessId;
  // With the hooks removed, the child's window is found by enumeration instead.
  pumpUntil([&] { return !Win32WindowSystem::windowsOf(pid).empty(); });
  ASSERT_FALSE(Win32WindowSystem::windowsOf(pid).empty());
  // A condition that is never true makes a fixed 500 ms wait that still dispatches, giving any
  // late notification time to arrive.
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(notedWindowOf(kHookWindowCreated, pid), nullptr);
}

TEST(Win32HookLibrary, AMissingLibraryOrFunctionIsAnError) {
  Win32HookLibrary missing(helper(L"no-such-hook.dll"));
  // Constructing with a bad path does not throw. The error appears when a hook function is first
  // called.
  EXPECT_THROW(missing.P95(), HookLibraryError);
  Win32HookLibrary notHooks(helper(L"ov_sleeper.exe"));  // a module without the functions
  EXPECT_THROW(notHooks.SetSaverHook(), HookLibraryError);
}

TEST(Win32WindowSystem, TopMostAndShowTakeEffect) {
  AnsiText text;
  Win32WindowSystem windows(text);
  OwnWindow own(L"top");
  const Hwnd w = fromHwnd(own.hwnd);
  ASSERT_TRUE(windows.setTopMost(w, true));
  EXPECT_TRUE(GetWindowLongPtrW(own.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ASSERT_TRUE(windows.setTopMost(w, false));
  EXPECT_FALSE(GetWindowLongPtrW(own.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(windows.showWindow(w, false));
  EXPECT_FALSE(IsWindowVisible(own.hwnd));
  EXPECT_TRUE(windows.showWindow(w, true));
  EXPECT_TRUE(IsWindowVisible(own.hwnd));
  // Handle 0 gives failure, 0 or an empty name from every call.
  EXPECT_FALSE(windows.showWindow(0, true));
  EXPECT_FALSE(windows.isWindow(0));
  EXPECT_EQ(windows.windowProcess(0), 0u);
  EXPECT_EQ(windows.className(0), "");
}

TEST(Win32WindowSystem, ForegroundIsTakenBackFromAnotherProgram) {
  AnsiText text;
  Win32WindowSystem windows(text);
  OwnWindow own(L"front");
  Child child(helper(L"ov_window.exe"), L"Intruder");
  ASSERT_TRUE(child.started);
  const DWORD pid = child.pi.dwProcessId;
  const bool intruderInFront = pumpUntil([&] {
    HWND f = GetForegroundWindow();
    DWORD owner = 0;
    GetWindowThreadProcessId(f, &owner);
    return owner == pid;
  }, 5000);
  if (!intruderInFront) GTEST_SKIP() << "the other program's window never became the foreground window here";
  // What the client does: attach to the foreground thread's input, then take the foreground.
  const ThreadId theirs = windows.foregroundThread();
  const ThreadId mine = GetCurrentThreadId();
  ASSERT_NE(theirs, 0u);
  EXPECT_TRUE(windows.attachThreadInput(theirs, mine, true));
  EXPECT_TRUE(windows.setForegroundWindow(fromHwnd(own.hwnd)));
  // Detached whatever the outcome, so later tests do not share input state with the other thread.
  windows.attachThreadInput(theirs, mine, false);
  // Wine asks the X window manager for the focus, and a manager that
  // refuses wins. With Wine managing its windows itself (X11 Driver,
  // Managed=N) this passes, but the keyboard test below then hangs in
  // SendInput, so the suite keeps the window manager.
  if (!pumpUntil([&] { return GetForegroundWindow() == own.hwnd; }, 5000))
    GTEST_SKIP() << "the X window manager kept the focus from Wine's SetForegroundWindow; needs a real Windows";
}

TEST(Win32WindowSystem, SubclassingSeesMessagesFirstAndLetsTheWindowHaveThem) {
  AnsiText text;
  Win32WindowSystem windows(text);
  OwnWindow own(L"subclassed", false);
  OwnWindow other(L"other", false);
  const Hwnd w = fromHwnd(own.hwnd);
  std::vector<std::pair<std::uint32_t, Hwnd>> seen;
  const auto token = windows.subclass(w, [&](std::uint32_t m, Hwnd about) {
    if (m == kHookWindowCreated) seen.push_back({m, about});
  });
  ASSERT_NE(token, 0u);
  // Cleared right before the sends, so the counts cover only them. SendMessageW to a window of
  // this thread is handled before it returns, so no pumping is needed.
  notes.clear();
  SendMessageW(own.hwnd, kHookWindowCreated, reinterpret_cast<WPARAM>(other.hwnd), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, fromHwnd(other.hwnd));
  EXPECT_EQ(notes.size(), 1u) << "the window's own procedure saw it too";
  windows.unsubclass(w, token);
  SendMessageW(own.hwnd, kHookWindowCreated, reinterpret_cast<WPARAM>(other.hwnd), 0);
  // After unsubclass only the window's own procedure sees the message, so seen stays at one and
  // notes grows to two.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(notes.size(), 2u);
  // Another program's window cannot be subclassed from here.
  Child child(helper(L"ov_window.exe"), L"Foreign");
  pumpUntil([&] { return !Win32WindowSystem::windowsOf(child.pi.dwProcessId).empty(); });
  const auto foreign = Win32WindowSystem::windowsOf(child.pi.dwProcessId);
  ASSERT_FALSE(foreign.empty());
  // Token 0 is the failure value for subclass.
  EXPECT_EQ(windows.subclass(foreign[0], [](std::uint32_t, Hwnd) {}), 0u);
}

TEST(Win32WindowSystem, ScreenMonitorsAndWorkArea) {
  AnsiText text;
  Win32WindowSystem windows(text);
  const auto monitors = Win32WindowSystem::monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(std::count_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; }), 1);
  EXPECT_GT(windows.twipsPerPixelX(), 0.0f);
  // Width in twips is the pixel width times twips per pixel.
  EXPECT_FLOAT_EQ(windows.screenWidth(), GetSystemMetrics(SM_CXSCREEN) * windows.twipsPerPixelX());
  const RectTwips work = windows.workArea();
  EXPECT_GT(work.width, 0.0f);
  EXPECT_LE(work.width, windows.screenWidth());
  EXPECT_LE(work.height, windows.screenHeight());
}


TEST(HookDllKeyboard, TheEscapeKeysAreDroppedWhileLockedAndOnlyThen) {
  OwnWindow own(L"keys");
  SetForegroundWindow(own.hwnd);
  SetFocus(own.hwnd);
  keys.clear();
  press('A');
  // Without this check, dropped keys could not be told apart from keys that never arrive, so the
  // test skips instead.
  if (!pumpUntil([] { return std::count(keys.begin(), keys.end(), 'A') > 0; }, 3000))
    GTEST_SKIP() << "typed keys do not reach a Wine window here (no window has the X keyboard focus), "
                    "so the low-level keyboard hook cannot be shown";
  Win32HookLibrary hooks(helper(L"hook.dll"));
  hooks.SetKeyboardHook(GetCurrentThreadId());
  keys.clear();
  press(VK_LWIN);
  press(VK_TAB, VK_MENU);
  press(VK_ESCAPE, VK_CONTROL);
  // 'B' is pressed last and is not filtered, so once it is seen the earlier presses have been
  // handled. Only the main keys are checked, not their modifiers.
  press('B');
  ASSERT_TRUE(pumpUntil([] { return std::count(keys.begin(), keys.end(), 'B') > 0; }, 3000));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_LWIN), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_TAB), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), VK_ESCAPE), 0);
  hooks.UnsetKeyboardHook();
  keys.clear();
  press(VK_ESCAPE, VK_CONTROL);
  // With the hook removed, Ctrl+Escape reaches the window again.
  EXPECT_TRUE(pumpUntil([] { return std::count(keys.begin(), keys.end(), VK_ESCAPE) > 0; }, 3000));
}

TEST(HookDllSaver, TheScreenSaverIsNotStartedOverTheLockAndOnlyWhileSet) {
  OwnWindow own(L"saver", false);
  Win32HookLibrary hooks(helper(L"hook.dll"));
  hooks.SetSaverHook();
  commands.clear();
  PostMessageW(own.hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  PostMessageW(own.hwnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
  PostMessageW(own.hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  // Posted messages arrive in order, so if the hook did not drop them SC_SCREENSAVE would be
  // recorded first. The extra 200 ms catches any stragglers.
  ASSERT_TRUE(pumpUntil([] { return !commands.empty(); }, 5000));
  pumpUntil([] { return false; }, 200);
  EXPECT_EQ(commands, std::vector<WPARAM>{SC_RESTORE});
  hooks.UnsetSaverHook();
  commands.clear();
  PostMessageW(own.hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  ASSERT_TRUE(pumpUntil([] { return !commands.empty(); }, 5000));
  EXPECT_EQ(commands, std::vector<WPARAM>{SC_SCREENSAVE});
}

}  // namespace
}  // namespace ov::win32
