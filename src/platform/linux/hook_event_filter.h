#pragma once
// Sees the hook library's notifications to the main window before Qt does
// and hands them to the window procedures installed on it. They are not
// passed on; every other event is.
#include <QAbstractNativeEventFilter>

#include "platform/x11/x11_window_system.h"

namespace ov {

class HookEventFilter : public QAbstractNativeEventFilter {
 public:
  explicit HookEventFilter(x11::X11WindowSystem& windows) : windows_(windows) {}
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  x11::X11WindowSystem& windows_;
};

}  // namespace ov
