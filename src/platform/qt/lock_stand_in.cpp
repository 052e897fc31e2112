#include "platform/qt/lock_stand_in.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/form_window.h"

namespace ov::qt {

LockStandIn::LockStandIn(QWidget* window, std::function<void()> logOn) : widget_(new QWidget(window)) {
  widget_->setObjectName(QStringLiteral("fallback"));
  widget_->hide();
  paintPlain(widget_);
  auto* layout = new QVBoxLayout(widget_);
  name_ = new QLabel(widget_);
  name_->setObjectName(QStringLiteral("lblWorkstation"));
  QFont font = name_->font();
  font.setPointSize(font.pointSize() * 2);
  name_->setFont(font);
  logOn_ = new QPushButton(QStringLiteral("Log on"), widget_);
  logOn_->setObjectName(QStringLiteral("cmdLogon"));
  // The callback moves into the connection, and widget_ is its context, so clicks stop reaching it
  // once the panel is destroyed.
  QObject::connect(logOn_, &QPushButton::clicked, widget_, [logOn = std::move(logOn)] { logOn(); });
  layout->addStretch();
  layout->addWidget(name_, 0, Qt::AlignHCenter);
  layout->addWidget(logOn_, 0, Qt::AlignHCenter);
  layout->addStretch();
}

void LockStandIn::show(const QString& workstationName, bool logOnOffered) {
  name_->setText(workstationName);
  logOn_->setVisible(logOnOffered);
  widget_->show();
  // show alone keeps the panel's place in the stacking order, so raise lifts it above sibling
  // widgets such as the page's browser view.
  widget_->raise();
}

void LockStandIn::hide() { widget_->hide(); }

}  // namespace ov::qt
