#pragma once
// The lock's active keyboard and pointer grab, on Qt's connection with owner
// events on: the program's own windows get their input as usual, the window
// manager and every other program get nothing.
//
// A grab that another program holds is asked for again after a growing
// pause. When it is still refused after a short while, it is taken from that
// program: under a server grab the other programs' top-level windows are
// unmapped one at a time (a grab ends when its window stops being viewable)
// until the grab succeeds, and then mapped again. A grab on the root window
// cannot be taken so; after a few seconds the grab is reported lost for good
// (the guard service then covers the display) and asked for now and then.
//
// Under the guard service the windows of the service's cover are never
// unmapped so: the service names them, keeps the grabs until this program's
// lock is up and asks for them, and then lets the lock take them over in
// one step under a server grab (takeFromGuard), so that no other program
// can have them in between.
#include <QObject>
#include <QTimer>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/ports/log.h"

namespace ov {

class InputGrab : public QObject {
 public:
  // `ownTops` names the program's own top-level windows, which stay mapped.
  InputGrab(xcb_connection_t* connection, xcb_window_t root, Log& log,
            std::function<std::vector<xcb_window_t>()> ownTops);

  // Grabs for `window` now; keeps trying until held or stopped.
  void take(xcb_window_t window);
  // The grab ended (the server said so): take it again at once.
  void lost();
  // Lets go and stops trying.
  void stop();
  bool held() const { return held_; }
  // Runs when the grab is taken after it was refused.
  void onTaken(std::function<void()> handler) { taken_ = std::move(handler); }
  // Under the guard service: nothing is taken from other programs until
  // the service has named its cover's windows (guardWindows), and those
  // windows are never unmapped to take the grabs, except by takeFromGuard.
  void leaveGuardsCover() { underGuard_ = true; }
  void guardWindows(std::vector<xcb_window_t> windows);
  // The service lets go: under a server grab its cover's windows are
  // unmapped (which ends its grabs), both grabs are taken for the window
  // given to take(), and the windows are mapped again. Only while that
  // window is viewable; true when the grabs are held.
  bool takeFromGuard();

 private:
  using Clock = std::chrono::steady_clock;
  bool attempt();
  bool takeFromOthers();
  std::vector<xcb_window_t> othersTopDown();
  bool isGuardWindow(xcb_window_t window) const;
  bool viewable(xcb_window_t window);
  void taken(Clock::duration refused, const std::string& how);
  void retryLater();

  xcb_connection_t* conn_;
  xcb_window_t root_;
  Log& log_;
  std::function<std::vector<xcb_window_t>()> ownTops_;
  std::function<void()> taken_;
  xcb_window_t window_ = 0;
  bool wanted_ = false;
  bool held_ = false;
  bool refusing_ = false;  // refused since refusedSince_; the timer retries
  bool lostLogged_ = false;
  bool underGuard_ = false;
  bool guardKnown_ = false;  // the service named its cover's windows
  std::vector<xcb_window_t> guardWindows_;
  int keyboardStatus_ = -1, pointerStatus_ = -1;
  Clock::time_point refusedSince_{};
  int delayMs_ = 0;
  QTimer retry_;
};

}  // namespace ov
