#pragma once
// Window operations on Win32: each call is the user32 call of the same name.
// Handles travel as 32 bits, as Win32 keeps them (HandleToLong/LongToHandle).
#include <windows.h>

#include <map>
#include <vector>

#include "platform/ports/window_system.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

inline HWND toHwnd(Hwnd h) { return static_cast<HWND>(LongToHandle(static_cast<LONG>(h))); }
inline Hwnd fromHwnd(HWND h) { return static_cast<Hwnd>(HandleToLong(h)); }

struct Monitor {
  RECT bounds;    // pixels
  RECT workArea;  // without the task bar
  bool primary = false;
};

class Win32WindowSystem : public WindowSystem {
 public:
  explicit Win32WindowSystem(const AnsiText& text) : text_(text) {}
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  bool setTopMost(Hwnd window, bool topMost) override;
  ThreadId foregroundThread() override;
  bool attachThreadInput(ThreadId from, ThreadId to, bool attach) override;
  bool setForegroundWindow(Hwnd window) override;
  bool showWindow(Hwnd window, bool show) override;
  bool postClose(Hwnd window) override;
  bool sendClose(Hwnd window) override;
  bool isWindow(Hwnd window) override;
  ProcessId windowProcess(Hwnd window) override;
  std::string className(Hwnd window) override;
  Hwnd findWindow(std::string_view className, std::string_view title) override;
  Hwnd findChildWindow(Hwnd parent, std::string_view className) override;
  std::vector<Hwnd> desktopWindows() override;
  RectTwips workArea() override;
  float screenWidth() override;
  float screenHeight() override;
  float twipsPerPixelX() override;
  float twipsPerPixelY() override;
  std::uintptr_t subclass(Hwnd window, WindowProc proc) override;
  void unsubclass(Hwnd window, std::uintptr_t token) override;

  // Every monitor, for covering them all (EnumDisplayMonitors).
  static std::vector<Monitor> monitors();
  // Top-level windows of a process (EnumWindows, GetWindowThreadProcessId).
  static std::vector<Hwnd> windowsOf(ProcessId pid);

  // How long sendClose waits for a window that does not answer.
  static constexpr UINT kSendTimeoutMs = 1000;

 private:
  struct Subclass {
    WNDPROC previous = nullptr;
    std::map<std::uintptr_t, WindowProc> procs;
  };
  static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const AnsiText& text_;
  std::uintptr_t nextToken_ = 1;
  static std::map<HWND, Subclass>& subclasses();
};

}  // namespace ov::win32
