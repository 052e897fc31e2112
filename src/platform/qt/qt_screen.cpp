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
    changed();
  });
  connect(qApp, &QGuiApplication::screenRemoved, this, [this] { changed(); });
  connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { changed(); });
}

void QtScreen::watch(QScreen* screen) {
  connect(screen, &QScreen::geometryChanged, this, [this] { changed(); });
  connect(screen, &QScreen::availableGeometryChanged, this, [this] { changed(); });
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { changed(); });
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
