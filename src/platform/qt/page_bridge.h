#pragma once
// The object a page talks to over the web channel, and the script that the
// program's own pages get at creation: it applies the window's page policy
// at once and sends a snapshot of every click the customer makes.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/page/page_policy.h"
#include "platform/ports/ui.h"

namespace ov::qt {

class PageBridge : public QObject {
  Q_OBJECT
 public:
  std::function<void(const ClickSnapshot&)> onClick;
  std::function<void()> onContextMenu;
  std::function<void()> onKeyDown;
  std::function<void()> onMouseMove;

 public slots:
  void click(const QString& json);
  void contextMenu();
  void keyDown();
  void mouseMove();
};

// The snapshot the page sent as JSON; text converted to the core's code page.
ClickSnapshot parseClickSnapshot(const QString& json);

// The script run at document creation (web channel included) in the pages
// whose address matches one of `includes` (browser glob patterns: "*" stands
// for any text), or in every page when there are none. Without `clicks` it
// forwards only the context menu and the customer's activity.
QString bridgeScript(const PagePolicy& policy, const QStringList& includes, bool clicks);
// Script that changes the policy of the page already shown.
QString policyUpdateScript(const PagePolicy& policy);

}  // namespace ov::qt
