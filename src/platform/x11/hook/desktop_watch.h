#pragma once
// Watches the desktop's top-level client windows and tells target windows
// when one appears, is activated or is destroyed (see
// platform/posix/hook_notify.h), through a sink on the watching thread.
#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <set>

namespace ov::x11 {

class DesktopWatch {
 public:
  // target, notification number, window.
  using Sink = std::function<void(xcb_window_t, std::uint32_t, xcb_window_t)>;

  DesktopWatch(xcb_connection_t* conn, xcb_window_t root, Sink sink);
  // Starts watching; the windows already there are known, not announced.
  void start();
  void stop();
  bool active() const { return active_; }
  // Windows that receive the notifications; 0 entries are ignored.
  void setTargets(std::set<xcb_window_t> targets) { targets_ = std::move(targets); }
  void handle(const xcb_generic_event_t* ev);

 private:
  xcb_atom_t intern(const char* name);
  void refreshClients(bool announceNew);
  void adopt(xcb_window_t window, bool announceNew);
  void checkActive();
  void announce(std::uint32_t message, xcb_window_t window);

  xcb_connection_t* conn_;
  xcb_window_t root_;
  Sink sink_;
  xcb_atom_t clientList_, activeWindow_;
  std::set<xcb_window_t> targets_;
  std::set<xcb_window_t> known_;
  xcb_window_t lastActive_ = XCB_WINDOW_NONE;
  bool active_ = false;
  bool managed_ = false;  // a window manager keeps _NET_CLIENT_LIST
};

}  // namespace ov::x11
