// What the client test asks of the Windows side, from a process of its own:
//   ov_client_probe windows   the desktop and the client's top-level windows,
//                             one line each ("desktop L T R B", "monitors N",
//                             "<class> L T R B visible topmost <text>",
//                             "button <text> visible")
//   ov_client_probe listen    a low-level keyboard hook made before the
//                             client's; prints "ready", then every key that
//                             gets past the client's hook ("key <vk>"), and
//                             ends after the 'B' key
//   ov_client_probe send      types the escape keys, then 'B'
//   ov_client_probe topmost   shows a top-most window over the primary
//                             monitor until it is ended
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../win32_test_support.h"

namespace {

using ov::win32::testing::press;

void printRect(const RECT& r) { std::printf(" %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom); }

BOOL CALLBACK eachChild(HWND child, LPARAM) {
  wchar_t cls[64] = {}, text[128] = {};
  GetClassNameW(child, cls, 64);
  GetWindowTextW(child, text, 128);
  if (std::wstring(cls) == L"Button") std::printf("button %ls %d\n", text, IsWindowVisible(child) ? 1 : 0);
  return TRUE;
}

BOOL CALLBACK eachWindow(HWND w, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  const std::wstring name = cls;
  if (name != L"OvLockCover" && name != L"OvForm") return TRUE;
  RECT r{};
  GetWindowRect(w, &r);
  const bool topmost = (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  std::printf("%ls", cls);
  printRect(r);
  std::printf(" %d %d\n", IsWindowVisible(w) ? 1 : 0, topmost ? 1 : 0);
  if (name == L"OvForm") EnumChildWindows(w, eachChild, 0);
  return TRUE;
}

int windows() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  std::printf("desktop %d %d %d %d\n", x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              y + GetSystemMetrics(SM_CYVIRTUALSCREEN));
  std::printf("monitors %d\n", GetSystemMetrics(SM_CMONITORS));
  EnumWindows(eachWindow, 0);
  return 0;
}

bool sawB = false;

LRESULT CALLBACK keyboard(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    std::printf("key %lu\n", k->vkCode);
    std::fflush(stdout);
    if (k->vkCode == 'B') sawB = true;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int listen() {
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard, GetModuleHandleW(nullptr), 0);
  if (!hook) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG m;
  while (!sawB && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  UnhookWindowsHookEx(hook);
  return 0;
}


int send() {
  press(VK_LWIN);
  press(VK_TAB, VK_MENU);
  press(VK_ESCAPE, VK_CONTROL);
  press(VK_F4, VK_MENU);
  press('B');
  return 0;
}

int topmost() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"OvProbeTopMost";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"probe", WS_POPUP | WS_VISIBLE, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           wc.hInstance, nullptr);
  if (!w) return 2;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring what = argc > 1 ? argv[1] : L"";
  if (what == L"windows") return windows();
  if (what == L"listen") return listen();
  if (what == L"send") return send();
  if (what == L"topmost") return topmost();
  std::fprintf(stderr, "usage: ov_client_probe windows|listen|send|topmost\n");
  return 2;
}
