/*
 * Adapts the WindowSystem port for the Linux desktop by forwarding window operations to an
 * X11WindowSystem and screen measures to a QtScreen. It holds both by reference, so they must
 * outlive it. The one step of its own is windowProcess, where the process id from the X side
 * passes through WindowOwners::check, together with the window, before it is returned.
 */
#pragma once
// The window system of the Linux desktop: window operations on X11, screen
// measures from Qt, so that page sizes and window geometry agree on the
// twips per pixel. A window's process is the X server's word, checked
// against /proc.
#include "platform/ports/window_system.h"
#include "platform/posix/window_owners.h"
#include "platform/qt/qt_screen.h"
#include "platform/x11/x11_window_system.h"

namespace ov {

class DesktopWindowSystem : public WindowSystem {
 public:
  DesktopWindowSystem(x11::X11WindowSystem& x11, qt::QtScreen& screen) : x11_(x11), screen_(screen) {}

  bool setTopMost(Hwnd w, bool topMost) override { return x11_.setTopMost(w, topMost); }
  ThreadId foregroundThread() override { return x11_.foregroundThread(); }
  bool attachThreadInput(ThreadId from, ThreadId to, bool attach) override {
    return x11_.attachThreadInput(from, to, attach);
  }
  bool setForegroundWindow(Hwnd w) override { return x11_.setForegroundWindow(w); }
  bool showWindow(Hwnd w, bool show) override { return x11_.showWindow(w, show); }
  bool postClose(Hwnd w) override { return x11_.postClose(w); }
  bool sendClose(Hwnd w) override { return x11_.sendClose(w); }
  bool isWindow(Hwnd w) override { return x11_.isWindow(w); }
  // owners_ is the only state held here; check gets the window and the X side's answer, and
  // callers see its result.
  ProcessId windowProcess(Hwnd w) override { return owners_.check(w, x11_.windowProcess(w)); }
  std::string className(Hwnd w) override { return x11_.className(w); }
  Hwnd findWindow(std::string_view cls, std::string_view title) override { return x11_.findWindow(cls, title); }
  Hwnd findChildWindow(Hwnd parent, std::string_view cls) override { return x11_.findChildWindow(parent, cls); }
  std::vector<Hwnd> desktopWindows() override { return x11_.desktopWindows(); }
  RectTwips workArea() override { return screen_.workArea(); }
  float screenWidth() override { return screen_.screenWidth(); }
  float screenHeight() override { return screen_.screenHeight(); }
  float twipsPerPixelX() override { return screen_.twipsPerPixelX(); }
  float twipsPerPixelY() override { return screen_.twipsPerPixelY(); }
  // Tokens are the X11 side's own, so unsubclass must be given a token this same object returned.
  std::uintptr_t subclass(Hwnd w, WindowProc proc) override { return x11_.subclass(w, std::move(proc)); }
  void unsubclass(Hwnd w, std::uintptr_t token) override { x11_.unsubclass(w, token); }

 private:
  x11::X11WindowSystem& x11_;
  qt::QtScreen& screen_;
  WindowOwners owners_;
};

}  // namespace ov
