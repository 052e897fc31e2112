#pragma once
// The lock on an X11 desktop. Its first layer is a native cover, made at
// start-up before any page: an override-redirect child of the root, as large
// as the root (so every monitor, also one added later), of one plain colour.
// While engaged the cover is mapped and holds an active keyboard and pointer
// grab (InputGrab); the program's own windows stand above it in one fixed
// order (window_order.h), made override-redirect so that no window manager
// restacks them, with the keyboard on the top one.
//
// Nothing another program does takes the lock away for long: the cover is
// put back on the root, mapped, raised and grabbed again on every reparent,
// unmap or destruction (then made again), and raised above every window that
// rises above it. A program that holds or draws on the Composite overlay
// window, or keeps raising a window above the lock, finds the lock inside the
// overlay, above everything it can draw, until the lock is released.
//
// The desktop is watched on the window system's connection; the grab and the
// focus belong to Qt's connection, whose windows the keys are for.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <xcb/xcb.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "platform/linux/input_grab.h"
#include "platform/linux/overlay_window.h"
#include "platform/ports/log.h"
#include "platform/qt/screen_cover.h"
#include "platform/x11/x11_window_system.h"

namespace ov {

class ScreenLock : public QObject, public qt::ScreenCover, public QAbstractNativeEventFilter {
 public:
  // With `cover`, the one coverAtOnce mapped, else a cover made now.
  ScreenLock(x11::X11WindowSystem& x11, Log& log, xcb_window_t cover = XCB_NONE);
  // The cover made and mapped over the whole screen at the very start of the
  // program, before the toolkit starts: the display is covered from the
  // first moments, and the lock, once made, takes this cover over and grabs
  // the keyboard and the pointer on it.
  static xcb_window_t coverAtOnce(x11::X11WindowSystem& x11);
  ~ScreenLock() override;

  QRect desktop() const override { return desktop_; }
  void engage(QWidget* page) override;
  void release() override;
  void orderChanged() override { enforceSoon(); }

  // Under a guard service: while engaged, the cover outlives this process
  // (its connection's close-down mode is RetainTemporary), so that a kill
  // leaves the display covered until the service's own cover is up and
  // frees it. Released, and before an exit of its own, nothing stays.
  void keepCoverIfKilled() { keepIfKilled_ = true; }
  // Under the guard service: its cover's windows (named by the service) are
  // never unmapped to take the grabs; the cover hands them over when the
  // lock waits for them and the service says so (takeGrabsFromGuard).
  void leaveGuardsCover() {
    underGuard_ = true;
    grab_.leaveGuardsCover();
  }
  // The part of the service's cover inside the overlay window is the
  // service's, not another program's: the lock does not move into the
  // overlay for it.
  void guardWindows(std::vector<xcb_window_t> windows);
  void takeGrabsFromGuard();
  // Runs after every round of putting the lock back in order: what holds()
  // and waitingForGrabs() say may have changed.
  void onChange(std::function<void()> handler) { changed_ = std::move(handler); }
  void beforeExit();

  bool engaged() const { return engaged_; }
  bool grabbed() const { return grab_.held(); }
  // The lock holds: engaged, its cover viewable and above every window of
  // other programs, the keyboard and the pointer grabbed. The guard service
  // is told this several times a second.
  bool holds() const;
  // Up and waiting for the grabs: engaged, its cover viewable over the whole
  // screen and above every window of other programs, the grabs not held.
  bool waitingForGrabs() const;
  xcb_window_t cover() const { return cover_; }
  // Events of the window system's connection.
  void handle(const xcb_generic_event_t* event);
  // Events of Qt's connection: a grab given up behind our back.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  // The program's windows about to be shown.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using Clock = std::chrono::steady_clock;
  void makeCover();
  void enforceSoon();
  void enforce();
  void restoreCover();
  void adopt();
  void placeAsToolkit(xcb_window_t w, std::optional<QRect> now);
  void giveBack();
  void restack();
  void keepFocus();
  void followTopInSession();
  static bool takesFocus(const QWidget* w);
  void enterOverlay(const std::string& why);
  bool overlayHeldByOthers();
  void overlayMayBeFree(const xcb_destroy_notify_event_t* e);
  void climbedOver();
  void readDesktop();
  void fitCover();
  // The program's own windows (their X ids), bottom first; the cover not among them.
  std::vector<xcb_window_t> ownWindows() const;
  // The cover and the own windows' ancestors that are children of the layer.
  std::vector<xcb_window_t> ownTops();
  xcb_window_t parentOf(xcb_window_t w);
  xcb_window_t topLevel(xcb_window_t w);
  bool viewable(xcb_window_t w);
  xcb_window_t layer() const { return overlay_.held() ? overlay_.id() : root_; }

  x11::X11WindowSystem& x11_;
  Log& log_;
  xcb_connection_t* watch_;  // the window system's connection
  xcb_connection_t* input_;  // Qt's
  xcb_window_t root_ = 0;
  std::uint32_t pixel_ = 0;
  xcb_window_t cover_ = 0;
  QRect desktop_;
  QPointer<QWidget> page_;
  QPointer<QWidget> sessionTop_;  // the top window the keyboard was last asked for in a session
  bool engaged_ = false;
  bool keepIfKilled_ = false;
  bool onTop_ = false;
  bool coverUp_ = false;
  bool pageLost_ = false;  // another program destroyed the lock page's window  // mapped on the layer, as far as the last look showed
  std::set<xcb_window_t> adopted_;  // own windows made override-redirect while engaged
  std::deque<Clock::time_point> climbs_;  // when a foreign window was found above the lock
  OverlayWindow overlay_;
  bool underGuard_ = false;
  bool guardKnown_ = false;                 // the service named its cover's windows
  std::vector<xcb_window_t> guardWindows_;  // the service's cover, as it named it
  // The overlay was left alone because the service's cover stood in it:
  // looked at again when that part goes.
  bool overlayLeftToGuard_ = false;
  InputGrab grab_;
  QTimer enforceTimer_;  // zero delay: one run after a burst of events
  std::function<void()> changed_;
};

}  // namespace ov
