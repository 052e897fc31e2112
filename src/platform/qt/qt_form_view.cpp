/*
 * Builds one form's top-level window and wires its parts: a WindowPlacement for geometry and
 * covering, then either NetConfigFields (network configuration) or a PageHost (every other kind),
 * plus a LockStandIn made on first need when the page's renderer goes down. Most FormView calls
 * forward to whichever part exists and fall back to a default when it does not. Window and page
 * events reach the core through sink(), which is null once the program is ending. Callbacks that
 * may outlive the view capture alive_, which the destructor clears first.
 */
#include "platform/qt/qt_form_view.h"

#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include "platform/qt/ansi_text.h"
#include "platform/qt/form_window.h"
#include "platform/qt/key_codes.h"
#include "platform/qt/lock_stand_in.h"
#include "platform/qt/net_config_fields.h"
#include "platform/qt/page_edits.h"
#include "platform/qt/page_host.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/screen_cover.h"
#include "platform/qt/window_placement.h"

namespace ov::qt {
// The form registers with the UI only after every part exists, so the UI never lists a half-built
// form.
QtFormView::QtFormView(QtUi& ui, FormKind kind) : ui_(ui), kind_(kind) {
  window_ = new FormWindow(*this);
  window_->setWindowFlags(windowFlags(kind));
  window_->setObjectName(QString::fromLatin1(formName(kind)));
  window_->setWindowTitle(QString());
  placement_ = std::make_unique<WindowPlacement>(ui_, kind_, window_);
  if (kind == FormKind::Logon) paintPlain(window_);
  if (kind == FormKind::NetConfig)
    netConfig_ = std::make_unique<NetConfigFields>(window_, [this, alive = alive_](const std::string& id) {
      // The field callback holds its own copy of alive_, so a click delivered after destruction
      // returns here instead of touching a freed view.
      if (!*alive) return;
      if (auto* e = sink()) e->onButton(id);
    });
  else
    host_ = std::make_unique<PageHost>(ui_, kind_, window_,
                                       PageHost::Owner{[this] { return sink(); },
                                                       [this](bool down) {
                                                         // Recovery hides the fallback for any kind, but only
                                                         // the logon form shows one while its renderer is
                                                         // down.
                                                         if (!down)
                                                           showFallback(false);
                                                         else if (kind_ == FormKind::Logon)
                                                           showFallback(true);
                                                       }});
  // The network configuration has no browser, so placement never gets one for it.
  if (host_) placement_->setBrowser(host_->browser());
  ui_.formCreated(this);
}

// alive_ is cleared before anything else so that every queued or held callback becomes a no-op
// from here on.
QtFormView::~QtFormView() {
  *alive_ = false;
  events_ = nullptr;
  // A form still covering the desktop releases the cover on its way out.
  if (covering() && ui_.screenCover()) ui_.screenCover()->release();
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

// Without a page host, the kind's default policy is reported and setPagePolicy below is ignored.
PagePolicy QtFormView::pagePolicy() const { return host_ ? host_->policy() : defaultPolicy(kind_); }

void QtFormView::setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) {
  if (host_) host_->setPolicy({clickDefault, contextMenu, forwardActivity});
}

QWebEngineView* QtFormView::browser() const { return host_ ? host_->browser() : nullptr; }

Hwnd QtFormView::handle() const { return static_cast<Hwnd>(window_->winId()); }

RectTwips QtFormView::geometry() const { return placement_->geometry(); }

void QtFormView::setGeometry(const RectTwips& rect) { placement_->setGeometry(rect); }

bool QtFormView::covering() const { return placement_->covering(); }

// A covering form stays up whatever it is told until it stops covering.
void QtFormView::setVisible(bool visible) {
  // Hiding is refused while covering; showing still goes through.
  if (covering() && !visible) return;
  // Read before setVisible: only a hidden-to-shown change counts as a raise, so showing an already
  // visible form leaves its order alone.
  const bool shown = visible && !window_->isVisible();
  window_->setVisible(visible);
  if (shown) ui_.raised(this);
}

void QtFormView::setCovering(bool covering) {
  if (covering == placement_->covering()) return;
  placement_->setCovering(covering);
  // After a change of covering, the existing fallback is laid out again if the renderer is still
  // down, otherwise hidden.
  if (standIn_) showFallback(host_ && host_->rendererDown());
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
  if (host_) placement_->placeBrowser(rect);
}

void QtFormView::windowResized() { placement_->windowResized(); }

QWidget* QtFormView::fallback() const { return standIn_ ? standIn_->widget() : nullptr; }

void QtFormView::showFallback(bool show) {
  if (!show) {
    if (standIn_) standIn_->hide();
    return;
  }
  // The LockStandIn is created once and kept; later calls only place and show it.
  if (!standIn_) {
    standIn_ = std::make_unique<LockStandIn>(window_, [this, alive = alive_] {
      if (!*alive) return;
      // The same as the page's own cmdLogon.
      ClickSnapshot click;
      click.path = {DomNode{"cmdLogon", {}}, DomNode{"WorkstationObject", {}}};
      if (auto* e = sink()) e->onPageClick(click);
    });
    placement_->setStandIn(standIn_->widget());
  }
  // The page area is placed first so the fallback shown next takes the current layout and
  // covering.
  placement_->placePage();
  standIn_->show(fromAnsi(ui_.workstationName()), covering());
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
  // A key with no mapping gives 0 and is left to the window.
  int code = virtualKey(event->key());
  FormEvents* e = sink();
  if (code == 0 || !e) return false;
  e->onKeyDown(&code, shiftState(event->modifiers()));
  // The handler may clear the code to swallow the key: a nonzero code in that zeroes it makes this
  // return true.
  return code == 0;
}

void QtFormView::mouseMoved() {
  if (auto* e = sink()) e->onMouseMove();
}

bool QtFormView::closeRequested() {
  bool cancel = false;
  // The handler can veto the close by setting cancel.
  if (auto* e = sink()) e->onQueryUnload(&cancel, 0);
  if (cancel) return false;
  auto alive = alive_;
  // onCloseAccepted runs in a later loop turn, after the close event returns; the timer is tied to
  // window_ and checks alive in case the form went meanwhile.
  QTimer::singleShot(0, window_, [this, alive] {
    if (*alive && sink()) sink()->onCloseAccepted();
  });
  return true;
}

}  // namespace ov::qt
