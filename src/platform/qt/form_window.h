#pragma once
// The top-level window of a form. Its own events (activation, keys, mouse,
// close, resize) go to the form's view while there is one; a window whose
// view is gone waits quietly for its deletion.
#include <QWidget>

#include "platform/ports/ui.h"

namespace ov::qt {

class QtFormView;

class FormWindow : public QWidget {
 public:
  explicit FormWindow(QtFormView& view);
  // The view is gone; the window waits for its deletion.
  void detach() { view_ = nullptr; }

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QtFormView* view_;
};

// What the window manager offers on each kind of window.
Qt::WindowFlags windowFlags(FormKind kind);

// What shows around the page while the form covers the desktop, and behind
// the stand-in while the page's renderer is gone: never the desktop.
void paintPlain(QWidget* w);

}  // namespace ov::qt
