#pragma once
// What the desktop does for the lock while it covers the screen. The X11
// desktop provides it in ovclient: a plain native cover over the whole
// desktop, with the program's own windows above it. Without one the lock
// window itself spans the screens Qt knows of.
#include <QRect>
#include <functional>
#include <vector>

class QWidget;

namespace ov::qt {

class ScreenCover {
 public:
  virtual ~ScreenCover() = default;
  // The whole desktop, every monitor, in the window system's pixels.
  virtual QRect desktop() const = 0;
  // Covers the desktop, holds the keyboard and the pointer for the program's
  // own windows and keeps `window` (the lock page; none yet: the cover alone)
  // above the cover, until release.
  virtual void engage(QWidget* window) = 0;
  virtual void release() = 0;
  // The program's own windows changed their order (one was shown, raised or
  // activated): the cover puts them in it again.
  virtual void orderChanged() {}
  // Runs when the desktop's size changed.
  void onDesktopChanged(std::function<void()> handler) { desktopChanged_ = std::move(handler); }
  // The program's own visible top-level windows, bottom first, in the order
  // they must stand above the cover.
  void setOrder(std::function<std::vector<QWidget*>()> order) { order_ = std::move(order); }

 protected:
  void desktopChanged() {
    if (desktopChanged_) desktopChanged_();
  }
  std::vector<QWidget*> ownWindowsBottomFirst() const { return order_ ? order_() : std::vector<QWidget*>{}; }

 private:
  std::function<void()> desktopChanged_;
  std::function<std::vector<QWidget*>()> order_;
};

}  // namespace ov::qt
