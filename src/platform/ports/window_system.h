#pragma once
// Window operations on top-level windows of any program.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ports/types.h"

namespace ov {

// Notifications that the hook library delivers to the main window.
constexpr std::uint32_t kHookWindowCreated = 0x403;
constexpr std::uint32_t kHookWindowActivated = 0x405;
constexpr std::uint32_t kHookWindowDestroyed = 0x408;

using WindowProc = std::function<void(std::uint32_t message, Hwnd wParam)>;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Top of the top-most band (true) or out of it (false); size and place kept.
  virtual bool setTopMost(Hwnd window, bool topMost) = 0;
  // Thread of the current foreground window; 0 when there is none.
  virtual ThreadId foregroundThread() = 0;
  virtual bool attachThreadInput(ThreadId from, ThreadId to, bool attach) = 0;
  virtual bool setForegroundWindow(Hwnd window) = 0;
  virtual bool showWindow(Hwnd window, bool show) = 0;
  virtual bool postClose(Hwnd window) = 0;  // asks politely, returns at once
  virtual bool sendClose(Hwnd window) = 0;  // closes and waits for the window
  virtual bool isWindow(Hwnd window) = 0;
  virtual ProcessId windowProcess(Hwnd window) = 0;  // 0 when unknown
  virtual std::string className(Hwnd window) = 0;    // empty when unknown
  // A top-level window by class and exact title; 0 when none.
  virtual Hwnd findWindow(std::string_view className, std::string_view title) = 0;
  // The first child of `parent` with the class; 0 when none.
  virtual Hwnd findChildWindow(Hwnd parent, std::string_view className) = 0;
  // Top-level windows that draw the desktop itself (wallpaper and icons).
  virtual std::vector<Hwnd> desktopWindows() = 0;
  virtual RectTwips workArea() = 0;
  virtual float screenWidth() = 0;  // twips
  virtual float screenHeight() = 0;
  virtual float twipsPerPixelX() = 0;
  virtual float twipsPerPixelY() = 0;
  // Puts `proc` in front of the window's own message handling, which still
  // sees every message afterwards. Returns a token for unsubclass.
  virtual std::uintptr_t subclass(Hwnd window, WindowProc proc) = 0;
  virtual void unsubclass(Hwnd window, std::uintptr_t token) = 0;
};

}  // namespace ov
