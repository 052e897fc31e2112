#pragma once
// The lock's first layer on Windows: one plain top-most window per monitor
// (EnumDisplayMonitors), made at start-up before any page, fitted again when
// the monitors change (WM_DISPLAYCHANGE). While engaged the covers are shown
// and the program's own windows stand above them; the lock page is one of
// those. The guard service is told several times a second whether the lock
// holds. While engaged it looks four times a second whether the order still
// stands, and sets it again when not.
#include <windows.h>

#include <functional>
#include <vector>

namespace ov::win32 {

class LockCover {
 public:
  LockCover();
  ~LockCover();
  LockCover(const LockCover&) = delete;
  LockCover& operator=(const LockCover&) = delete;

  // Shows the covers and keeps `page` (none: the covers alone) above them.
  void engage(HWND page);
  void release();
  bool engaged() const { return engaged_; }
  // The program's own windows were shown or raised: they go above the covers
  // again, and the keyboard to the top one unless `focus` is false.
  void restack(bool focus = true);
  // Engaged, one visible top-most cover on every monitor, and `keyboardHeld`
  // (the keyboard hook is in place). Another program's window above the
  // lock is not counted here: the lock rises above it again by itself, and
  // the system's own windows in bands above every top-most window (which
  // no program can rise above) must not make the service replace the
  // client again and again.
  bool holds() const;
  // No visible window of another program stands above the program's own
  // (cloaked and click-through windows left out).
  bool onTop() const;
  // The program's own windows stand in the order they must.
  bool inOrder() const;
  void setKeyboardHeld(std::function<bool()> held) { keyboardHeld_ = std::move(held); }
  // The program's visible windows that stand above the covers, bottom first.
  void setOwnWindows(std::function<std::vector<HWND>()> own) { ownWindows_ = std::move(own); }
  // Runs after the covers were fitted to new monitors.
  void onDisplayChanged(std::function<void()> handler) { displayChanged_ = std::move(handler); }
  const std::vector<HWND>& covers() const { return covers_; }
  // The whole desktop, every monitor, in pixels.
  static RECT desktop();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void fit();
  void keepOrder();

  std::vector<HWND> covers_;
  std::vector<RECT> monitors_;
  HWND page_ = nullptr;
  bool engaged_ = false;
  bool restacking_ = false;  // the windows' own answers to a restack do not start another
  std::function<bool()> keyboardHeld_;
  std::function<std::vector<HWND>()> ownWindows_;
  std::function<void()> displayChanged_;
};

}  // namespace ov::win32
