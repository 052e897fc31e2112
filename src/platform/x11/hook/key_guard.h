#pragma once
// Takes the desktop's escape keys (task switching, the Windows keys, closing
// windows, console switching, Ctrl+Alt+Delete) away from every other program
// with passive grabs on the root window; the presses come to us and are dropped.
// A combination that another client (usually the window manager) grabbed
// first stays with that client: X lets only one client grab a combination.
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace ov::x11 {

class KeyGuard {
 public:
  KeyGuard(xcb_connection_t* conn, xcb_window_t root) : conn_(conn), root_(root) {}
  void grab();
  void ungrab();
  bool active() const { return active_; }

 private:
  struct Combo {
    xcb_keycode_t key;
    std::uint16_t modifiers;
  };
  std::vector<Combo> combos();
  std::uint16_t numLockMask();

  xcb_connection_t* conn_;
  xcb_window_t root_;
  std::vector<Combo> grabbed_;
  bool active_ = false;
};

}  // namespace ov::x11
