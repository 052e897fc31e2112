#pragma once
// Window operations on an X11 desktop through EWMH (xcb). Window handles are
// X window ids of top-level client windows (those in _NET_CLIENT_LIST).
// X has no input threads: foregroundThread is 0 and attaching succeeds.
// A window's process is the one the X server knows for the client that made
// it (X-Resource extension), never what a window's properties claim.
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ports/window_system.h"

namespace ov::x11 {

class X11WindowSystem : public WindowSystem {
 public:
  // Connects to `display` (nullptr: $DISPLAY); throws std::runtime_error when it can't.
  explicit X11WindowSystem(const char* display = nullptr);
  ~X11WindowSystem() override;
  X11WindowSystem(const X11WindowSystem&) = delete;
  X11WindowSystem& operator=(const X11WindowSystem&) = delete;

  bool setTopMost(Hwnd window, bool topMost) override;
  ThreadId foregroundThread() override { return 0; }
  bool attachThreadInput(ThreadId, ThreadId, bool) override { return true; }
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

  // Runs the procedures subclassing `window`, in the order they were added.
  // The program calls this for every hook notification it takes from the
  // hook library.
  void dispatchHookNotification(Hwnd window, std::uint32_t message, Hwnd wParam);
  // Reads the events waiting on this connection.
  void processPendingEvents();
  // Handles only the events xcb has already read off the socket (while it
  // waited for a reply): no system call. Events still in the socket make it
  // readable, for processPendingEvents.
  void processQueuedEvents();
  // Blocks up to `ms` for an event, then processes what arrived; for loops without Qt.
  void waitForEvents(int ms);
  // An unmapped window of this connection, as a target for hook notifications.
  Hwnd createMessageWindow();
  int fileDescriptor() const;
  // Sees every other event this connection reads (the lock watches the desktop here).
  void setEventListener(std::function<void(const xcb_generic_event_t*)> listener) { listener_ = std::move(listener); }
  // Adds `mask` to the events this connection selects on `window`.
  void selectEvents(xcb_window_t window, std::uint32_t mask);
  xcb_connection_t* connection() const { return conn_; }

  // The window's title: _NET_WM_NAME, else WM_NAME.
  std::string title(Hwnd window);
  // Top-level client windows: _NET_CLIENT_LIST, else the root's mapped children.
  std::vector<Hwnd> clientWindows();

 private:
  xcb_atom_t atom(const char* name);
  std::optional<std::vector<std::uint8_t>> property(Hwnd window, xcb_atom_t prop, xcb_atom_t type,
                                                    std::uint8_t& format);
  bool supportsDelete(Hwnd window);
  bool isViewable(Hwnd window);
  float dpiX();
  float dpiY();
  void handle(xcb_generic_event_t* ev);
  void rememberTopMost(Hwnd window, bool topMost);
  void flush() { xcb_flush(conn_); }

  xcb_connection_t* conn_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  int screenNumber_ = 0;
  xcb_screen_t* screen_ = nullptr;
  bool resReady_ = false;  // the X-Resource extension answers client ids
  std::map<Hwnd, std::vector<std::pair<std::uintptr_t, WindowProc>>> subclasses_;
  std::uintptr_t nextToken_ = 1;
  std::deque<xcb_generic_event_t*> held_;  // events read while waiting for a close
  std::map<Hwnd, bool> topMostWish_;       // kept across unmap and map
  std::function<void(const xcb_generic_event_t*)> listener_;
};

}  // namespace ov::x11
