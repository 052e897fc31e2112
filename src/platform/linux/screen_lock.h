#pragma once
// The lock on an X11 desktop. While engaged, the lock window spans the root
// window (so every monitor, also one added later), is on every workspace,
// holds an active keyboard and pointer grab (owner events on, so the
// program's own pages and dialogs work as usual while the window manager and
// every other program get nothing) and comes back at once when it is
// unmapped, moved, resized, lowered or covered, or when another program's
// window takes the focus. The program's own windows may stay above it.
//
// The desktop is watched on the window system's own connection; the grab and
// the focus belong to Qt's connection, whose windows the keys are for.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <vector>

#include "platform/ports/log.h"
#include "platform/qt/screen_cover.h"
#include "platform/x11/x11_window_system.h"

namespace ov {

class ScreenLock : public QObject, public qt::ScreenCover, public QAbstractNativeEventFilter {
 public:
  ScreenLock(x11::X11WindowSystem& x11, Log& log);
  ~ScreenLock() override;

  QRect desktop() const override { return desktop_; }
  void engage(QWidget* window) override;
  void release() override;

  bool engaged() const { return engaged_; }
  bool grabbed() const { return grabbed_; }
  // The lock holds: engaged, its window viewable and above every other
  // program's window, the keyboard and the pointer grabbed. The guard
  // service is told this several times a second.
  bool holds() const { return engaged_ && grabbed_; }
  // Events of the window system's connection.
  void handle(const xcb_generic_event_t* event);
  // Events of Qt's connection: a grab given up behind our back, or the focus
  // leaving one of the program's windows.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void enforceSoon();
  void enforce();
  void grab();
  void ungrab();
  void fit();
  void restack();
  void keepFocus();
  void markEverywhere();
  bool viewable(xcb_window_t w);
  xcb_window_t topLevel(xcb_window_t w);
  // The program's mapped top-level windows (the lock among them).
  std::vector<xcb_window_t> ownWindows();
  void raise(xcb_window_t w);
  void readDesktop();

  x11::X11WindowSystem& x11_;
  Log& log_;
  xcb_connection_t* watch_;  // the window system's connection
  xcb_connection_t* input_;  // Qt's
  xcb_window_t root_ = 0;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  QRect desktop_;
  QPointer<QWidget> window_;
  xcb_window_t lock_ = 0;
  bool engaged_ = false;
  bool grabbed_ = false;
  QTimer enforceTimer_;  // zero delay: one run after a burst of events
  QTimer grabRetry_;
};

}  // namespace ov
