#include "platform/linux/desktop_window_system.h"

#include <QGuiApplication>
#include <QWindow>

namespace ov {

bool DesktopWindowSystem::setTopMost(Hwnd w, bool topMost) {
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (window->handle() && window->winId() == static_cast<WId>(w))
      window->setFlag(Qt::WindowStaysOnTopHint, topMost);
  return x11_.setTopMost(w, topMost);
}

}  // namespace ov
