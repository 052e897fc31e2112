#include "platform/qt/page_bridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "page_bridge_script.h"
#include "platform/qt/ansi_text.h"

namespace ov::qt {
namespace {

// The page side, shared with the other platforms (page_bridge.js). Here it
// runs apart from the page's own scripts (its own script world), so a page
// cannot see or replace it; the DOM and its events are shared. It talks to
// the program over the web channel.
constexpr const char* kConnect = R"JS(if (typeof qt !== 'undefined' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.ovBridge;
    });
  })JS";

QString policyJson(const PagePolicy& p) {
  QJsonObject o{{"clickDefault", p.clickDefault},
                {"contextMenu", p.contextMenu},
                {"forwardActivity", p.forwardActivity}};
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString webChannelLibrary() {
  QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

void PageBridge::click(const QString& json) {
  if (onClick) onClick(parseClickSnapshot(json));
}
void PageBridge::contextMenu() {
  if (onContextMenu) onContextMenu();
}
void PageBridge::keyDown() {
  if (onKeyDown) onKeyDown();
}
void PageBridge::mouseMove() {
  if (onMouseMove) onMouseMove();
}

ClickSnapshot parseClickSnapshot(const QString& json) {
  ClickSnapshot snapshot;
  const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
  const QJsonArray path = root.value("path").toArray();
  for (const QJsonValue& v : path) {
    if (snapshot.path.size() >= 102) break;
    const QJsonObject node = v.toObject();
    DomNode dom;
    dom.id = toAnsi(node.value("id").toString());
    const QJsonObject attributes = node.value("attributes").toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
      dom.attributes[toAnsi(it.key().toLower())] = toAnsi(it.value().toString());
    snapshot.path.push_back(std::move(dom));
  }
  const QJsonObject fields = root.value("fields").toObject();
  for (auto it = fields.begin(); it != fields.end(); ++it)
    snapshot.fields[toAnsi(it.key())] = toAnsi(it.value().toString());
  return snapshot;
}

QString bridgeScript(const PagePolicy& policy, const QStringList& includes, bool clicks) {
  // The browser injects the script only into documents whose address
  // matches one of the @include patterns (none: every document).
  QString header = QStringLiteral("// ==UserScript==\n");
  for (const QString& pattern : includes) header += QStringLiteral("// @include %1\n").arg(pattern);
  header += QStringLiteral("// ==/UserScript==\n");
  return header + webChannelLibrary() +
         QString::fromUtf8(kPageBridgeScript)
             .replace("%CONNECT%", QString::fromUtf8(kConnect))
             .replace("%POLICY%", policyJson(policy))
             .replace("%CLICKS%", clicks ? QStringLiteral("true") : QStringLiteral("false"));
}

QString policyUpdateScript(const PagePolicy& policy) {
  return QStringLiteral("if (window.ovSetPolicy) window.ovSetPolicy(%1);").arg(policyJson(policy));
}

}  // namespace ov::qt
