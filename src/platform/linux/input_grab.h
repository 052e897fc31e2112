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
#include <QObject>
#include <QTimer>
#include <xcb/xcb.h>

#include <chrono>
#include <functional>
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
  // Under the guard service the grabs are never taken from its cover: the
  // service lets go of them once this program reports a lock that waits for
  // them, so that the display and the input are held at every moment.
  void leaveGuardsCover() { spareGuard_ = true; }

 private:
  using Clock = std::chrono::steady_clock;
  bool attempt();
  bool takeFromOthers();
  std::vector<xcb_window_t> othersTopDown();
  bool isGuardCover(xcb_window_t window);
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
  bool spareGuard_ = false;
  int keyboardStatus_ = -1, pointerStatus_ = -1;
  Clock::time_point refusedSince_{};
  int delayMs_ = 0;
  QTimer retry_;
};

}  // namespace ov
