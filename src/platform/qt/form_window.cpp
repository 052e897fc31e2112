#include "platform/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTimer>

#include "platform/qt/qt_form_view.h"

namespace ov::qt {

FormWindow::FormWindow(QtFormView& view) : view_(&view) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMouseTracking(true);
}

void FormWindow::changeEvent(QEvent* event) {
  if (view_ && event->type() == QEvent::ActivationChange && isActiveWindow()) view_->windowActivated();
  // Under the lock there is no task bar to bring a minimised window back
  // from, and some window managers offer minimising whatever the window
  // asks: every customer-facing window comes straight back.
  if (view_ && event->type() == QEvent::WindowStateChange && isMinimized() && view_->kind() != FormKind::NetConfig)
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() & ~Qt::WindowMinimized); });
  QWidget::changeEvent(event);
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  if (view_ && view_->keyPressed(event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent* event) {
  if (view_) view_->mouseMoved();
  QWidget::mouseMoveEvent(event);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  if (view_ && view_->closeRequested())
    event->accept();
  else
    event->ignore();
}

void FormWindow::resizeEvent(QResizeEvent* event) {
  if (view_) view_->windowResized();
  QWidget::resizeEvent(event);
}

// The lock screen (which is also the session bar), the advertisements and
// the time-out warning are bare surfaces: a frame would let the customer
// minimise or close them and would push the page away from where it asked to
// be. The customer dialogs keep their caption but cannot be minimised out of
// reach.
Qt::WindowFlags windowFlags(FormKind kind) {
  switch (kind) {
    case FormKind::Logon:
    case FormKind::Advertisement:
    case FormKind::TimeoutMessage:
      return Qt::Window | Qt::FramelessWindowHint;
    case FormKind::NetConfig:
      return Qt::Window;
    default:
      return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  }
}

void paintPlain(QWidget* w) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, QColor(0x20, 0x24, 0x2a));
  palette.setColor(QPalette::WindowText, Qt::white);
  w->setPalette(palette);
  w->setAutoFillBackground(true);
}

}  // namespace ov::qt
