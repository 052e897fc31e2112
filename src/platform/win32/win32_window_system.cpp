/*
 * Carries out window operations through user32, converting between the port's 32-bit Hwnd and
 * HWND, and measures screen geometry in twips from the display's DPI. It also lets several callers
 * hook one window of this process. The first subclass call swaps in subclassProc and remembers the
 * previous procedure, each caller gets its own token, and the last unsubclass puts the original
 * back. The table of hooked windows is a single static map shared by every instance.
 */
#include "platform/win32/win32_window_system.h"

namespace ov::win32 {
namespace {

constexpr float kTwipsPerInch = 1440.0f;

// Pixels per inch on the given axis, falling back to 96 when no device context can be had or the
// value is not positive.
float dpi(int axis) {
  HDC dc = GetDC(nullptr);
  const int d = dc ? GetDeviceCaps(dc, axis) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return d > 0 ? static_cast<float>(d) : 96.0f;
}

}  // namespace

std::map<HWND, Win32WindowSystem::Subclass>& Win32WindowSystem::subclasses() {
  static std::map<HWND, Subclass> all;  // the UI thread's only
  return all;
}

Win32WindowSystem::~Win32WindowSystem() {
  // Restores every hooked window that still exists, including those hooked through other
  // instances, because the table is shared.
  for (auto& [window, s] : subclasses())
    if (IsWindow(window)) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.previous));
  subclasses().clear();
}

bool Win32WindowSystem::setTopMost(Hwnd window, bool topMost) {
  return SetWindowPos(toHwnd(window), topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOMOVE | SWP_NOSIZE) != 0;
}

ThreadId Win32WindowSystem::foregroundThread() {
  HWND w = GetForegroundWindow();
  return w ? GetWindowThreadProcessId(w, nullptr) : 0;
}

bool Win32WindowSystem::attachThreadInput(ThreadId from, ThreadId to, bool attach) {
  return AttachThreadInput(from, to, attach ? TRUE : FALSE) != 0;
}

bool Win32WindowSystem::setForegroundWindow(Hwnd window) { return SetForegroundWindow(toHwnd(window)) != 0; }

bool Win32WindowSystem::showWindow(Hwnd window, bool show) {
  HWND w = toHwnd(window);
  if (!IsWindow(w)) return false;
  ShowWindow(w, show ? SW_SHOW : SW_HIDE);  // returns the old visibility, not success
  return true;
}

bool Win32WindowSystem::postClose(Hwnd window) { return PostMessageW(toHwnd(window), WM_CLOSE, 0, 0) != 0; }

bool Win32WindowSystem::sendClose(Hwnd window) {
  DWORD_PTR result = 0;
  // SMTO_ABORTIFHUNG gives up at once on a hung window; otherwise the call waits at most
  // kSendTimeoutMs, and a timeout also returns false.
  return SendMessageTimeoutW(toHwnd(window), WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) != 0;
}

bool Win32WindowSystem::isWindow(Hwnd window) { return window != 0 && IsWindow(toHwnd(window)); }

ProcessId Win32WindowSystem::windowProcess(Hwnd window) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(toHwnd(window), &pid)) return 0;
  return pid;
}

std::string Win32WindowSystem::className(Hwnd window) {
  wchar_t buf[256];
  const int n = GetClassNameW(toHwnd(window), buf, 256);
  return n > 0 ? text_.fromWide({buf, static_cast<std::size_t>(n)}) : std::string();
}

Hwnd Win32WindowSystem::findWindow(std::string_view className, std::string_view title) {
  const std::wstring c = text_.toWide(className), t = text_.toWide(title);
  // An empty class name is passed as null so that any class matches, while the title is passed as
  // given even when it is empty.
  return fromHwnd(FindWindowW(c.empty() ? nullptr : c.c_str(), t.c_str()));
}

Hwnd Win32WindowSystem::findChildWindow(Hwnd parent, std::string_view className) {
  const std::wstring c = text_.toWide(className);
  return fromHwnd(FindWindowExW(toHwnd(parent), nullptr, c.c_str(), nullptr));
}

// The shell's desktop (Progman) and the WorkerW windows that draw the wallpaper behind it.
std::vector<Hwnd> Win32WindowSystem::desktopWindows() {
  std::vector<Hwnd> out;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t name[32];
        const int n = GetClassNameW(w, name, 32);
        // A failed GetClassNameW gives an empty name, which matches neither class.
        const std::wstring c(name, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (c == L"Progman" || c == L"WorkerW") reinterpret_cast<std::vector<Hwnd>*>(p)->push_back(fromHwnd(w));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

RectTwips Win32WindowSystem::workArea() {
  RECT r{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const float x = twipsPerPixelX(), y = twipsPerPixelY();
  // At 96 DPI a pixel is 1440 / 96 = 15 twips, so a 1920 by 1040 work area at the origin becomes
  // 28800 by 15600.
  return {r.left * x, r.top * y, (r.right - r.left) * x, (r.bottom - r.top) * y};
}

float Win32WindowSystem::screenWidth() { return GetSystemMetrics(SM_CXSCREEN) * twipsPerPixelX(); }
float Win32WindowSystem::screenHeight() { return GetSystemMetrics(SM_CYSCREEN) * twipsPerPixelY(); }
float Win32WindowSystem::twipsPerPixelX() { return kTwipsPerInch / dpi(LOGPIXELSX); }
float Win32WindowSystem::twipsPerPixelY() { return kTwipsPerInch / dpi(LOGPIXELSY); }

std::vector<Monitor> Win32WindowSystem::monitors() {
  std::vector<Monitor> out;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM p) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(m, &info))
          reinterpret_cast<std::vector<Monitor>*>(p)->push_back(
              {info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

std::vector<Hwnd> Win32WindowSystem::windowsOf(ProcessId pid) {
  struct Search {
    ProcessId pid;
    std::vector<Hwnd> found;
  } search{pid, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == s->pid) s->found.push_back(fromHwnd(w));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Only windows of this process can be subclassed; the others' refuse.
std::uintptr_t Win32WindowSystem::subclass(Hwnd window, WindowProc proc) {
  HWND w = toHwnd(window);
  DWORD pid = 0;
  // Dead handles and windows of other processes get token 0; real tokens start at 1.
  if (!IsWindow(w) || (GetWindowThreadProcessId(w, &pid), pid != GetCurrentProcessId())) return 0;
  auto& s = subclasses()[w];
  // Only the first procedure on a window replaces its window procedure; later ones join the same
  // entry.
  if (s.procs.empty()) {
    s.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32WindowSystem::subclassProc)));
    // A null previous procedure counts as failure, and the new entry is removed so the table keeps
    // no window that was not hooked.
    if (!s.previous) {
      subclasses().erase(w);
      return 0;
    }
  }
  const std::uintptr_t token = nextToken_++;
  s.procs[token] = std::move(proc);
  return token;
}

void Win32WindowSystem::unsubclass(Hwnd window, std::uintptr_t token) {
  HWND w = toHwnd(window);
  auto it = subclasses().find(w);
  if (it == subclasses().end()) return;
  // An unknown token erases nothing, and the window stays hooked while any procedure remains.
  it->second.procs.erase(token);
  if (!it->second.procs.empty()) return;
  // The original procedure goes back only if the window still exists; the entry is removed either
  // way.
  if (IsWindow(w)) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.previous));
  subclasses().erase(it);
}

// Our procedures see the message first; the window's own handling still runs.
LRESULT CALLBACK Win32WindowSystem::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = subclasses().find(window);
  if (it == subclasses().end()) return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC previous = it->second.previous;
  const auto procs = it->second.procs;  // a procedure may unsubclass
  for (const auto& [token, proc] : procs)
    proc(message, fromHwnd(reinterpret_cast<HWND>(wParam)));
  // Uses the previous procedure read before the procedures ran, since one of them may have removed
  // the entry.
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace ov::win32
