#include "platform/qt/qt_screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace ov::qt {
namespace {

QScreen* primary() { return QGuiApplication::primaryScreen(); }

float perPixel(qreal dpi) { return dpi > 0 ? static_cast<float>(1440.0 / dpi) : 15.0f; }

}  // namespace

QtScreen::QtScreen() {
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen* s) {
    watch(s);
    changeSoon();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { changeSoon(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { changeSoon(); });
}

void QtScreen::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { changeSoon(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { changeSoon(); });
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { changeSoon(); });
}

// The toolkit tells of a screen while it is still rebuilding its list of
// screens. A handler that runs the event loop there (forms do, on a display
// change) lets the toolkit start another rebuild inside the first, which then
// keeps a screen the inner one freed, and crashes on it later. So the
// handlers run once the toolkit is done, once for a burst of changes.
void QtScreen::changeSoon() {
  if (changePending_) return;
  changePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        changePending_ = false;
        changed();
      },
      Qt::QueuedConnection);
}

void QtScreen::changed() {
  auto handlers = handlers_;  // a handler may add another
  for (auto& h : handlers) h();
}

void QtScreen::onDisplayChanged(std::function<void()> handler) {
  handlers_.push_back(std::move(handler));
}

float QtScreen::twipsPerPixelX() const {
  return primary() ? perPixel(primary()->logicalDotsPerInchX()) : 15.0f;
}

float QtScreen::twipsPerPixelY() const {
  return primary() ? perPixel(primary()->logicalDotsPerInchY()) : 15.0f;
}

RectTwips QtScreen::workArea() const {
  if (!primary()) return {};
  const QRect r = primary()->availableGeometry();
  const float x = twipsPerPixelX(), y = twipsPerPixelY();
  return {r.x() * x, r.y() * y, r.width() * x, r.height() * y};
}

float QtScreen::screenWidth() const {
  return primary() ? primary()->geometry().width() * twipsPerPixelX() : 0;
}

float QtScreen::screenHeight() const {
  return primary() ? primary()->geometry().height() * twipsPerPixelY() : 0;
}

}  // namespace ov::qt
