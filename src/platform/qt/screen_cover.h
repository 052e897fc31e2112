#pragma once
// What the desktop does for the lock window while it covers the screen. The
// X11 desktop provides it in ovclient; without one the lock only spans the
// screens Qt knows of.
#include <QRect>
#include <functional>

class QWidget;

namespace ov::qt {

class ScreenCover {
 public:
  virtual ~ScreenCover() = default;
  // The whole desktop, every monitor, in the window system's pixels.
  virtual QRect desktop() const = 0;
  // Keeps `window` covering the desktop, on top, mapped and focused, and
  // holds the keyboard and the pointer for the program's own windows, until
  // release.
  virtual void engage(QWidget* window) = 0;
  virtual void release() = 0;
  // Runs when the desktop's size changed.
  void onDesktopChanged(std::function<void()> handler) { desktopChanged_ = std::move(handler); }

 protected:
  void desktopChanged() {
    if (desktopChanged_) desktopChanged_();
  }

 private:
  std::function<void()> desktopChanged_;
};

}  // namespace ov::qt
