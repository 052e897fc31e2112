#include "platform/qt/qt_form_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSize>
#include <QTimer>
#include <QLayout>
#include <QWebEngineView>
#include <QWidget>
#include <cmath>

#include "platform/qt/ansi_text.h"
#include "platform/qt/form_window.h"
#include "platform/qt/key_codes.h"
#include "platform/qt/lock_stand_in.h"
#include "platform/qt/net_config_form.h"
#include "platform/qt/page_edits.h"
#include "platform/qt/page_host.h"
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

QtFormView::QtFormView(QtUi& ui, FormKind kind) : ui_(ui), kind_(kind) {
  window_ = new FormWindow(*this);
  window_->setWindowFlags(windowFlags(kind));
  window_->setObjectName(QString::fromLatin1(formName(kind)));
  window_->setWindowTitle(QString());
  if (kind == FormKind::Logon) paintPlain(window_);
  if (kind == FormKind::NetConfig)
    netConfig_ = std::make_unique<NetConfigForm>(window_, [this, alive = alive_](const std::string& id) {
      if (!*alive) return;
      if (auto* e = sink()) e->onButton(id);
    });
  else
    host_ = std::make_unique<PageHost>(ui_, kind_, window_,
                                       PageHost::Owner{[this] { return sink(); },
                                                       [this](bool down) {
                                                         if (!down)
                                                           showFallback(false);
                                                         else if (kind_ == FormKind::Logon)
                                                           showFallback(true);
                                                       }});
  ui_.formCreated(this);
}

QtFormView::~QtFormView() {
  *alive_ = false;
  events_ = nullptr;
  if (covering_ && ui_.screenCover()) ui_.screenCover()->release();
  ui_.formDestroyed(this);
  // A form may be unloaded from inside one of its own handlers (a key press
  // on the window, a message from its page): the window, with its browser,
  // page and channel, is hidden now and deleted once those have returned.
  static_cast<FormWindow*>(window_)->detach();
  host_.reset();
  window_->hide();
  window_->deleteLater();
}

void QtFormView::ownPagesChanged() {
  if (host_) host_->ownPagesChanged();
}

PagePolicy QtFormView::pagePolicy() const { return host_ ? host_->policy() : defaultPolicy(kind_); }

void QtFormView::setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) {
  if (host_) host_->setPolicy({clickDefault, contextMenu, forwardActivity});
}

QWebEngineView* QtFormView::browser() const { return host_ ? host_->browser() : nullptr; }

Hwnd QtFormView::handle() const { return static_cast<Hwnd>(window_->winId()); }

RectTwips QtFormView::geometry() const {
  const QtScreen& s = ui_.screen();
  const QRect r = spansDesktop() ? formRect_ : QRect(window_->pos(), window_->size());
  const QSize frame = decorationPixels(kind_, s);
  return {r.x() * s.twipsPerPixelX(), r.y() * s.twipsPerPixelY(), (r.width() + frame.width()) * s.twipsPerPixelX(),
          (r.height() + frame.height()) * s.twipsPerPixelY()};
}

void QtFormView::setGeometry(const RectTwips& rect) {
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

// A covering form stays up whatever it is told until it stops covering.
void QtFormView::setVisible(bool visible) {
  if (covering_ && !visible) return;
  const bool shown = visible && !window_->isVisible();
  window_->setVisible(visible);
  if (shown) ui_.raised(this);
}

bool QtFormView::spansDesktop() const { return covering_ && !ui_.screenCover(); }

QRect QtFormView::desktop() const {
  if (ScreenCover* c = ui_.screenCover()) return c->desktop();
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : window_->geometry();
}

void QtFormView::setCovering(bool covering) {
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
  if (standIn_) showFallback(host_ && host_->rendererDown());
}

void QtFormView::cover() {
  const QRect d = desktop();
  if (window_->geometry() != d) window_->setGeometry(d);
  placePage();
}

// The page where the core placed the form; within the window while it spans the desktop.
void QtFormView::placePage() {
  const bool spans = spansDesktop();
  const QRect form = spans ? formRect_ : QRect(window_->pos(), window_->size());
  const QPoint origin = spans ? form.topLeft() - desktop().topLeft() : QPoint(0, 0);
  if (QWebEngineView* browser = this->browser()) {
    const QRect page = browserPlaced_ ? browserRect_ : QRect(QPoint(0, 0), form.size());
    browser->setGeometry(page.translated(origin));
  }
  if (QWidget* fallback = this->fallback()) {
    fallback->setGeometry(window_->rect());
    // Its name and button sit on the primary monitor.
    QMargins margins;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (spans && primary) {
      const QRect d = desktop(), p = primary->geometry().intersected(desktop());
      if (!p.isEmpty())
        margins = QMargins(p.left() - d.left(), p.top() - d.top(), d.right() - p.right(), d.bottom() - p.bottom());
    }
    fallback->layout()->setContentsMargins(margins);
  }
}

bool QtFormView::visible() const { return window_->isVisible(); }

void QtFormView::setCaption(const std::string& caption) { window_->setWindowTitle(fromAnsi(caption)); }

void QtFormView::navigate(const std::string& url, int flags) {
  if (host_) host_->navigate(url, flags);
}

std::optional<std::string> QtFormView::tagValue(const std::string& tagName) {
  return host_ ? host_->edits().tagValue(tagName) : std::nullopt;
}

bool QtFormView::setBodyHtml(const std::string& html) {
  if (!host_) return false;
  host_->edits().setBodyHtml(html);
  return true;
}

bool QtFormView::setElementText(const std::string& id, const std::string& text) {
  if (!host_) return false;
  host_->edits().setElementText(id, text);
  return true;
}

void QtFormView::placeBrowser(const RectTwips& rect) {
  if (!host_) return;
  const QtScreen& s = ui_.screen();
  browserPlaced_ = true;
  browserRect_ = QRect(static_cast<int>(std::lround(rect.left / s.twipsPerPixelX())),
                       static_cast<int>(std::lround(rect.top / s.twipsPerPixelY())),
                       std::max(0, static_cast<int>(std::lround(rect.width / s.twipsPerPixelX()))),
                       std::max(0, static_cast<int>(std::lround(rect.height / s.twipsPerPixelY()))));
  placePage();
}

void QtFormView::windowResized() {
  if (spansDesktop()) return;  // the page keeps its place within the window
  if (host_ && !browserPlaced_) browser()->setGeometry(0, 0, window_->width(), window_->height());
  if (standIn_) standIn_->widget()->setGeometry(window_->rect());
}

QWidget* QtFormView::fallback() const { return standIn_ ? standIn_->widget() : nullptr; }

void QtFormView::showFallback(bool show) {
  if (!show) {
    if (standIn_) standIn_->hide();
    return;
  }
  if (!standIn_)
    standIn_ = std::make_unique<LockStandIn>(window_, [this, alive = alive_] {
      if (!*alive) return;
      // The same as the page's own cmdLogon.
      ClickSnapshot click;
      click.path = {DomNode{"cmdLogon", {}}, DomNode{"WorkstationObject", {}}};
      if (auto* e = sink()) e->onPageClick(click);
    });
  placePage();
  standIn_->show(fromAnsi(ui_.workstationName()), covering_);
}

void QtFormView::setFieldText(const std::string& name, const std::string& text) {
  if (netConfig_) netConfig_->setFieldText(name, text);
}

std::string QtFormView::fieldText(const std::string& name) const {
  return netConfig_ ? netConfig_->fieldText(name) : std::string();
}

void QtFormView::windowActivated() {
  ui_.raised(this);
  if (auto* e = sink()) e->onActivate();
}

bool QtFormView::keyPressed(QKeyEvent* event) {
  int code = virtualKey(event->key());
  FormEvents* e = sink();
  if (code == 0 || !e) return false;
  e->onKeyDown(&code, shiftState(event->modifiers()));
  return code == 0;
}

void QtFormView::mouseMoved() {
  if (auto* e = sink()) e->onMouseMove();
}

bool QtFormView::closeRequested() {
  bool cancel = false;
  if (auto* e = sink()) e->onQueryUnload(&cancel, 0);
  if (cancel) return false;
  auto alive = alive_;
  QTimer::singleShot(0, window_, [this, alive] {
    if (*alive && sink()) sink()->onCloseAccepted();
  });
  return true;
}

}  // namespace ov::qt
