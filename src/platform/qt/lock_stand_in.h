#pragma once
// The lock's native stand-in, shown over the lock window while its page's
// renderer is gone: the plain colour, the workstation's name and a "Log on"
// button that does what the page's own does. The lock never shows an empty
// window, nor what lies under it.
#include <QString>
#include <functional>

class QWidget;
class QLabel;
class QPushButton;

namespace ov::qt {

class LockStandIn {
 public:
  // Made inside `window`, hidden; `logOn` runs on a click of its button.
  LockStandIn(QWidget* window, std::function<void()> logOn);

  // Up, above the page, with the workstation's name; the button only where
  // logging on is offered (while the lock covers the desktop).
  void show(const QString& workstationName, bool logOnOffered);
  void hide();
  QWidget* widget() const { return widget_; }

 private:
  QWidget* widget_;
  QLabel* name_;
  QPushButton* logOn_;
};

}  // namespace ov::qt
