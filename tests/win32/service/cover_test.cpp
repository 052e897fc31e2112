// ovcover.exe under Wine: what the service puts over a session.
#include <gtest/gtest.h>

#include <windows.h>

#include "win32/win32_test_support.h"

namespace ov::win32 {
namespace {

struct Found {
  DWORD pid;
  HWND window;
};

// EnumWindows callback. It stops the walk by returning FALSE at the first visible window of the
// child's process whose class is OvGuardCover. A class name longer than 63 characters is cut short
// and never matches.
BOOL CALLBACK findCover(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<Found*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  wchar_t name[64];
  if (pid == found->pid && GetClassNameW(window, name, 64) && wcscmp(name, L"OvGuardCover") == 0 &&
      IsWindowVisible(window)) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

// The whole virtual screen, every monitor, top-most; asking it to close
// changes nothing: only the service ends it.
TEST(Cover, CoversTheVirtualScreenOnTopAndDoesNotClose) {
  testing::Child cover(testing::helper(L"ovcover.exe"));
  ASSERT_TRUE(cover.started);
  // Waiting for input idle is not enough on its own. The loop below retries for up to 400 × 50 ms,
  // which is 20 seconds.
  WaitForInputIdle(cover.pi.hProcess, 20000);
  Found found{cover.pi.dwProcessId, nullptr};
  for (int i = 0; i < 400 && !found.window; ++i) {
    EnumWindows(findCover, reinterpret_cast<LPARAM>(&found));
    if (!found.window) Sleep(50);
  }
  ASSERT_TRUE(found.window) << "no cover window";
  RECT r;
  GetWindowRect(found.window, &r);
  // Origin and size are checked against the virtual screen, so monitors placed left of or above
  // the primary, with negative coordinates, are covered too.
  EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(r.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_TRUE(GetWindowLongPtrW(found.window, GWL_EXSTYLE) & WS_EX_TOPMOST);

  DWORD_PTR result = 0;
  // SMTO_BLOCK waits until the cover's window procedure has handled WM_CLOSE. The checks after it
  // therefore see the result, not a race.
  ASSERT_TRUE(SendMessageTimeoutW(found.window, WM_CLOSE, 0, 0, SMTO_BLOCK, 20000, &result));
  EXPECT_TRUE(IsWindow(found.window));
  EXPECT_EQ(WaitForSingleObject(cover.pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
}  // namespace ov::win32
