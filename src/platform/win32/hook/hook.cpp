// hook.dll: the client's system-wide hooks on Windows (64-bit only, like the
// client; 32-bit programs are not watched). The shell and CBT hooks run inside
// every program that has windows and post the window notifications to the
// client's main window; the low-level keyboard hook runs on the client's
// user-interface thread and drops the desktop's escape keys while the
// workstation is locked; the saver hook keeps the screen saver from starting
// over the lock. Every function may be called any number of times.
#include <windows.h>

#include <cstdint>

#define OV_HOOK_API extern "C" __attribute__((dllexport))

namespace {

constexpr UINT kCreated = 0x403, kActivated = 0x405, kDestroyed = 0x408;

// Shared by every process the library is loaded into: where to post.
#define OV_SHARED __attribute__((section(".ovshare"), shared))
volatile LONG shellTarget OV_SHARED = 0;
volatile LONG cbtTarget OV_SHARED = 0;

// The client's own: the hooks it set.
HINSTANCE self = nullptr;
HHOOK shellHook = nullptr, cbtHook = nullptr, keyboardHook = nullptr, saverHook = nullptr;

HWND target(volatile LONG& t) { return static_cast<HWND>(LongToHandle(t)); }

bool topLevel(HWND w) { return GetAncestor(w, GA_PARENT) == GetDesktopWindow(); }

void notify(HWND to, UINT message, HWND about) {
  if (to && about != to) PostMessageW(to, message, reinterpret_cast<WPARAM>(about), 0);
}

// The shell hook alone reports creation and destruction; with the CBT hook
// set as well, that one reports everything, so no window is reported twice.
LRESULT CALLBACK shellProc(int code, WPARAM wParam, LPARAM lParam) {
  HWND about = reinterpret_cast<HWND>(wParam);
  if (!cbtTarget) {
    if (code == HSHELL_WINDOWCREATED) notify(target(shellTarget), kCreated, about);
    if (code == HSHELL_WINDOWDESTROYED) notify(target(shellTarget), kDestroyed, about);
  }
  if (code == HSHELL_WINDOWACTIVATED || code == HSHELL_RUDEAPPACTIVATED) {
    if (!cbtTarget) notify(target(shellTarget), kActivated, about);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK cbtProc(int code, WPARAM wParam, LPARAM lParam) {
  HWND about = reinterpret_cast<HWND>(wParam);
  HWND to = target(cbtTarget);
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    const bool child = (cs->style & WS_CHILD) != 0;
    if (!child && (!cs->hwndParent || cs->hwndParent == GetDesktopWindow())) notify(to, kCreated, about);
  } else if (code == HCBT_ACTIVATE) {
    notify(to, kActivated, about);
  } else if (code == HCBT_DESTROYWND && topLevel(about)) {
    notify(to, kDestroyed, about);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool down(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Alt and Ctrl as this hook saw them go down and up. The system's key state
// is brought up to date only after the hooks ran for a key, and under Wine
// later still: a Tab right after Alt could find Alt not yet down there.
bool altHeld = false;
bool ctrlHeld = false;

void track(const KBDLLHOOKSTRUCT& k, WPARAM message) {
  const bool pressed = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  switch (k.vkCode) {
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: altHeld = pressed; break;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: ctrlHeld = pressed; break;
    default: break;
  }
}

// Task switching, the Windows and menu keys, closing windows and the task
// manager's own combination. Ctrl+Alt+Del never reaches a hook: the policy
// keys take care of what it offers.
bool escapeKey(const KBDLLHOOKSTRUCT& k) {
  const bool alt = (k.flags & LLKHF_ALTDOWN) != 0 || altHeld || down(VK_MENU);
  const bool ctrl = ctrlHeld || down(VK_CONTROL);
  switch (k.vkCode) {
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS: return true;
    case VK_TAB: return alt;
    case VK_ESCAPE: return alt || ctrl;
    case VK_F4: return alt;
    default: return false;
  }
}

LRESULT CALLBACK keyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto& k = *reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
    track(k, wParam);
    if (escapeKey(k)) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The screen saver and the monitor's power-down never start over the lock.
LRESULT CALLBACK saverProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    MSG* m = reinterpret_cast<MSG*>(lParam);
    const WPARAM command = m->wParam & 0xFFF0;
    if (m->message == WM_SYSCOMMAND && (command == SC_SCREENSAVE || command == SC_MONITORPOWER))
      m->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void unhook(HHOOK& h) {
  if (h) UnhookWindowsHookEx(h);
  h = nullptr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

OV_HOOK_API std::int32_t WINAPI P95() { return 0; }

OV_HOOK_API std::int32_t WINAPI SetShellHook(std::int32_t window) {
  InterlockedExchange(&shellTarget, window);
  if (!shellHook) shellHook = SetWindowsHookExW(WH_SHELL, shellProc, self, 0);
  return shellHook != nullptr;
}

OV_HOOK_API std::int32_t WINAPI SetCBTHook(std::int32_t window) {
  InterlockedExchange(&cbtTarget, window);
  if (!cbtHook) cbtHook = SetWindowsHookExW(WH_CBT, cbtProc, self, 0);
  return cbtHook != nullptr;
}

OV_HOOK_API std::int32_t WINAPI UnsetCBTHook() {
  InterlockedExchange(&cbtTarget, 0);
  unhook(cbtHook);
  return 1;
}

OV_HOOK_API std::int32_t WINAPI UnsetShellHook() {
  InterlockedExchange(&shellTarget, 0);
  unhook(shellHook);
  return 1;
}

OV_HOOK_API std::int32_t WINAPI goOnline() { return 1; }

// Low-level hooks run on the thread that sets them, which must pump messages:
// the client's user-interface thread calls this.
OV_HOOK_API std::int32_t WINAPI SetKeyboardHook(std::int32_t) {
  if (!keyboardHook) {
    altHeld = down(VK_MENU);
    ctrlHeld = down(VK_CONTROL);
    keyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardProc, self, 0);
  }
  return keyboardHook != nullptr;
}

OV_HOOK_API std::int32_t WINAPI UnsetKeyboardHook() {
  unhook(keyboardHook);
  return 1;
}

OV_HOOK_API std::int32_t WINAPI SetSaverHook() {
  if (!saverHook) saverHook = SetWindowsHookExW(WH_GETMESSAGE, saverProc, nullptr, GetCurrentThreadId());
  return saverHook != nullptr;
}

OV_HOOK_API std::int32_t WINAPI UnsetSaverHook() {
  unhook(saverHook);
  return 1;
}
