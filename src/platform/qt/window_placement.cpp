#include "platform/qt/window_placement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/screen_cover.h"

namespace ov::qt {
namespace {

// The forms' sizes include a caption and borders of their own, 380 and 80
// twips, and their pages are laid out inside what is left. Here the window
// manager draws the frame around the window, so a captioned form's window is
// that much smaller and its page fills it.
QSize decorationPixels(FormKind kind, const QtScreen& s) {
  switch (kind) {
    case FormKind::LogonUser:
    case FormKind::ChangePassword:
    case FormKind::HtmlMessage:
    case FormKind::CustomerHistory:
    case FormKind::ServiceOrder:
      return {static_cast<int>(std::lround(80 / s.twipsPerPixelX())),
              static_cast<int>(std::lround(380 / s.twipsPerPixelY()))};
    default:
      return {0, 0};
  }
}

}  // namespace

RectTwips WindowPlacement::geometry() const {
  const QtScreen& s = ui_.screen();
  const QRect r = spansDesktop() ? formRect_ : QRect(window_->pos(), window_->size());
  const QSize frame = decorationPixels(kind_, s);
  return {r.x() * s.twipsPerPixelX(), r.y() * s.twipsPerPixelY(), (r.width() + frame.width()) * s.twipsPerPixelX(),
          (r.height() + frame.height()) * s.twipsPerPixelY()};
}

void WindowPlacement::setGeometry(const RectTwips& rect) {
  const QtScreen& s = ui_.screen();
  const QPoint at(static_cast<int>(std::lround(rect.left / s.twipsPerPixelX())),
                  static_cast<int>(std::lround(rect.top / s.twipsPerPixelY())));
  const QSize frame = decorationPixels(kind_, s);
  const QSize size(std::max(1, static_cast<int>(std::lround(rect.width / s.twipsPerPixelX())) - frame.width()),
                   std::max(1, static_cast<int>(std::lround(rect.height / s.twipsPerPixelY())) - frame.height()));
  if (spansDesktop()) {
    formRect_ = QRect(at, size);
    cover();
    return;
  }
  window_->move(at);
  window_->resize(size);
}

void WindowPlacement::placeBrowser(const RectTwips& rect) {
  const QtScreen& s = ui_.screen();
  browserPlaced_ = true;
  browserRect_ = QRect(static_cast<int>(std::lround(rect.left / s.twipsPerPixelX())),
                       static_cast<int>(std::lround(rect.top / s.twipsPerPixelY())),
                       std::max(0, static_cast<int>(std::lround(rect.width / s.twipsPerPixelX()))),
                       std::max(0, static_cast<int>(std::lround(rect.height / s.twipsPerPixelY()))));
  placePage();
}

bool WindowPlacement::spansDesktop() const { return covering_ && !ui_.screenCover(); }

QRect WindowPlacement::desktop() const {
  if (ScreenCover* c = ui_.screenCover()) return c->desktop();
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : window_->geometry();
}

void WindowPlacement::setCovering(bool covering) {
  if (covering == covering_) return;
  // With a native cover the cover is what locks: the window keeps its place
  // above it, and the cover goes up first.
  if (ScreenCover* c = ui_.screenCover()) {
    covering_ = covering;
    if (covering)
      c->engage(window_);
    else
      c->release();
    placePage();
  } else if (covering) {
    formRect_ = QRect(window_->pos(), window_->size());
    covering_ = true;
    cover();
  } else {
    covering_ = false;
    window_->setGeometry(formRect_);
    placePage();
  }
}

void WindowPlacement::cover() {
  const QRect d = desktop();
  if (window_->geometry() != d) window_->setGeometry(d);
  placePage();
}

void WindowPlacement::placePage() {
  const bool spans = spansDesktop();
  const QRect form = spans ? formRect_ : QRect(window_->pos(), window_->size());
  const QPoint origin = spans ? form.topLeft() - desktop().topLeft() : QPoint(0, 0);
  if (browser_) {
    const QRect page = browserPlaced_ ? browserRect_ : QRect(QPoint(0, 0), form.size());
    browser_->setGeometry(page.translated(origin));
  }
  if (standIn_) {
    standIn_->setGeometry(window_->rect());
    // Its name and button sit on the primary monitor.
    QMargins margins;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (spans && primary) {
      const QRect d = desktop(), p = primary->geometry().intersected(desktop());
      if (!p.isEmpty())
        margins = QMargins(p.left() - d.left(), p.top() - d.top(), d.right() - p.right(), d.bottom() - p.bottom());
    }
    standIn_->layout()->setContentsMargins(margins);
  }
}

void WindowPlacement::windowResized() {
  if (spansDesktop()) return;  // the page keeps its place within the window
  if (browser_ && !browserPlaced_) browser_->setGeometry(0, 0, window_->width(), window_->height());
  if (standIn_) standIn_->setGeometry(window_->rect());
}

}  // namespace ov::qt
