#include "platform/win32/ui/lock_cover.h"

#include <dwmapi.h>

#include <algorithm>

#include "platform/win32/win32_window_system.h"

namespace ov::win32 {
namespace {

constexpr const wchar_t* kClass = L"OvLockCover";
constexpr COLORREF kPlain = RGB(0x20, 0x24, 0x2a);
// How often the lock looks whether its windows still stand in order.
constexpr UINT kCheckMs = 250;
constexpr UINT_PTR kCheckTimer = 1;

void registerClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;  // replaced per window below
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(kPlain);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  done = true;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

LockCover::LockCover() {
  registerClass();
  fit();
}

LockCover::~LockCover() {
  for (HWND w : covers_) DestroyWindow(w);
}

RECT LockCover::desktop() {
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// One cover per monitor, made again when the monitors are not those covered.
void LockCover::fit() {
  std::vector<RECT> now;
  for (const Monitor& m : Win32WindowSystem::monitors()) now.push_back(m.bounds);
  const bool same = now.size() == monitors_.size() &&
                    std::equal(now.begin(), now.end(), monitors_.begin(), sameRect);
  if (same && covers_.size() == now.size()) return;
  for (HWND w : covers_) DestroyWindow(w);
  covers_.clear();
  monitors_ = now;
  for (const RECT& r : monitors_) {
    // A tool window: no task bar button, not in Alt+Tab.
    HWND w = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) continue;
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LockCover::windowProc));
    covers_.push_back(w);
  }
  if (engaged_) engage(page_);
}

LRESULT CALLBACK LockCover::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<LockCover*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_DISPLAYCHANGE:
      // Every cover hears it; the first one fits them all, the others find nothing to do.
      if (self) {
        self->fit();
        if (self->displayChanged_) self->displayChanged_();
      }
      return 0;
    case WM_TIMER:
      if (self && wParam == kCheckTimer) self->keepOrder();
      return 0;
    case WM_CLOSE:
      return 0;  // only the program ends the lock
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // a click on the cover leaves the keyboard on the page
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void LockCover::engage(HWND page) {
  engaged_ = true;
  page_ = page;
  restack();
  if (!covers_.empty()) SetTimer(covers_.front(), kCheckTimer, kCheckMs, nullptr);
}

// The window manager (under Wine), the system moving an owner's group, or
// another program may have changed the order: it is set again.
void LockCover::keepOrder() {
  if (engaged_ && (!onTop() || !inOrder())) restack();
}

bool LockCover::inOrder() const {
  std::vector<HWND> expected = ownWindows_ ? ownWindows_() : std::vector<HWND>{};
  if (page_ && std::find(expected.begin(), expected.end(), page_) == expected.end())
    expected.insert(expected.begin(), page_);
  // Top first, as the desktop lists them: ours in the reverse of bottom-first.
  std::vector<HWND> seen;
  for (HWND w = GetTopWindow(nullptr); w && seen.size() < expected.size(); w = GetWindow(w, GW_HWNDNEXT))
    if (std::find(expected.begin(), expected.end(), w) != expected.end()) seen.push_back(w);
  return std::equal(seen.begin(), seen.end(), expected.rbegin(), expected.rend());
}

void LockCover::release() {
  if (!covers_.empty()) KillTimer(covers_.front(), kCheckTimer);
  engaged_ = false;
  page_ = nullptr;
  for (HWND w : covers_) ShowWindow(w, SW_HIDE);
}

// The covers, then each window of ours, are put at the top of the top-most
// band in order, so the last (the top one) ends highest, and the keyboard
// goes to it.
void LockCover::restack(bool focus) {
  if (!engaged_ || restacking_) return;
  restacking_ = true;
  for (HWND w : covers_)
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  std::vector<HWND> own = ownWindows_ ? ownWindows_() : std::vector<HWND>{};
  if (page_ && std::find(own.begin(), own.end(), page_) == own.end()) own.insert(own.begin(), page_);
  for (HWND w : own)
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (focus && !own.empty() && GetForegroundWindow() != own.back()) SetForegroundWindow(own.back());
  restacking_ = false;
}

bool LockCover::holds() const {
  if (!engaged_ || covers_.empty() || covers_.size() != monitors_.size()) return false;
  for (HWND w : covers_)
    if (!IsWindowVisible(w) || !(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) return false;
  return !keyboardHeld_ || keyboardHeld_();
}

namespace {

// A window that draws nothing the customer could use: cloaked by the
// desktop compositor (the shell's hidden views), or letting clicks through.
bool inert(HWND w) {
  DWORD cloaked = 0;
  if (SUCCEEDED(DwmGetWindowAttribute(w, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked) return true;
  return (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
}

}  // namespace

// Another program's top-most window shown over the desktop stands above
// the lock until the lock is raised again.
bool LockCover::onTop() const {
  const DWORD self = GetCurrentProcessId();
  const RECT d = desktop();
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (!IsWindowVisible(w) || inert(w)) continue;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == self) return true;  // ours first, the covers among them
    RECT r{}, over{};
    if (GetWindowRect(w, &r) && IntersectRect(&over, &r, &d)) return false;
  }
  return false;
}

}  // namespace ov::win32
