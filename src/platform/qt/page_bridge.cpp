#include "platform/qt/page_bridge.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/qt/ansi_text.h"

namespace ov::qt {
namespace {

// Runs apart from the page's own scripts (its own script world), so a page
// cannot see or replace it; the DOM and its events are shared. Only what the
// customer did counts: events a script made (isTrusted false) are ignored.
constexpr const char* kBridge = R"JS(
(function () {
  'use strict';
  var policy = %POLICY%;
  var sendClicks = %CLICKS%;
  var bridge = null;
  window.ovSetPolicy = function (p) { policy = p; };
  if (typeof qt !== 'undefined' && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.ovBridge;
    });
  }
  var wanted = ['ovcustomer', 'filename'];
  var kMaxPath = 102;

  // The clicked element and its ancestors up to the root element.
  function pathOf(target) {
    var path = [];
    var node = target;
    if (node && node.nodeType !== 1) node = node.parentNode;
    while (node && node.nodeType === 1 && path.length < kMaxPath) {
      var attributes = Object.create(null);
      for (var i = 0; i < node.attributes.length; ++i) {
        var name = node.attributes[i].name.toLowerCase();
        if (wanted.indexOf(name) >= 0) attributes[name] = node.attributes[i].value;
      }
      path.push({id: node.getAttribute('id') || '', attributes: attributes});
      node = node.parentNode;
    }
    return path;
  }

  // Every id or name with a value; a name that several elements hold has
  // no single value and is left out.
  function fieldsOf() {
    var owners = new Map();
    var all = document.getElementsByTagName('*');
    for (var i = 0; i < all.length; ++i) {
      var e = all[i];
      var id = e.getAttribute('id');
      var name = e.getAttribute('name');
      var keys = [];
      if (id) keys.push(id);
      if (name && name !== id) keys.push(name);
      keys.forEach(function (k) {
        var o = owners.get(k);
        if (o) o.count++; else owners.set(k, {count: 1, element: e});
      });
    }
    var fields = Object.create(null);
    owners.forEach(function (o, k) {
      if (o.count !== 1 || !('value' in o.element)) return;
      var v = o.element.value;
      if (v !== undefined && v !== null) fields[k] = String(v);
    });
    return fields;
  }

  // A click is read as it bubbles up to the document, after the page's own
  // handlers: a page that checks or rewrites its fields has done so, and a
  // page that stopped the click's propagation has kept it to itself.
  if (sendClicks) {
    document.addEventListener('click', function (event) {
      if (!event.isTrusted) return;
      if (!policy.clickDefault) event.preventDefault();
      if (bridge) bridge.click(JSON.stringify({path: pathOf(event.target), fields: fieldsOf()}));
    }, false);
  }
  document.addEventListener('contextmenu', function (event) {
    if (!event.isTrusted) return;
    if (!policy.contextMenu) event.preventDefault();
    if (bridge) bridge.contextMenu();
  }, true);
  document.addEventListener('keydown', function (event) {
    if (event.isTrusted && policy.forwardActivity && bridge) bridge.keyDown();
  }, true);
  document.addEventListener('mousemove', function (event) {
    if (event.isTrusted && policy.forwardActivity && bridge) bridge.mouseMove();
  }, true);
})();
)JS";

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

PagePolicy defaultPolicy(FormKind kind) {
  switch (kind) {
    case FormKind::Logon: return {true, false, false};
    case FormKind::LogonUser: return {true, false, true};
    case FormKind::ChangePassword: return {false, false, false};
    case FormKind::HtmlMessage: return {false, false, false};
    case FormKind::CustomerHistory: return {true, true, false};
    case FormKind::ServiceOrder: return {true, false, false};
    case FormKind::TimeoutMessage: return {false, false, false};
    case FormKind::Advertisement: return {true, false, true};
    case FormKind::NetConfig: return {};
  }
  return {};
}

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
         QString::fromUtf8(kBridge)
             .replace("%POLICY%", policyJson(policy))
             .replace("%CLICKS%", clicks ? QStringLiteral("true") : QStringLiteral("false"));
}

QString policyUpdateScript(const PagePolicy& policy) {
  return QStringLiteral("if (window.ovSetPolicy) window.ovSetPolicy(%1);").arg(policyJson(policy));
}

}  // namespace ov::qt
