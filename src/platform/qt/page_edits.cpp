/*
 * Turns the program's edits into scripts run in the program's world. While the blank page loads,
 * the edits are held in waiting_, and navigating, runWaiting and dropWaiting move that state. Tag
 * values come back from the collection script as a JSON object.
 */
#include "platform/qt/page_edits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <cctype>

#include "platform/page/tag_collection.h"
#include "platform/qt/ansi_text.h"

namespace ov::qt {
namespace {

// The string is wrapped in a one-element JSON array and the brackets are cut off, leaving a
// quoted, escaped script literal. For example, a"b becomes "a\"b".
QString jsString(const QString& s) {
  const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace

bool isBlank(const QUrl& url) { return url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"); }

void PageEdits::setBodyHtml(const std::string& html) {
  // The HTML goes in as a literal, so quotes or newlines in it stay inside the string.
  run(QStringLiteral("if (document.body) document.body.innerHTML = %1;").arg(jsString(fromAnsi(html))));
}

void PageEdits::setElementText(const std::string& id, const std::string& text) {
  // The element is looked up by id first, then as the first element with that name.
  run(QStringLiteral("(function (k, t) { var e = document.getElementById(k) || "
                     "document.getElementsByName(k)[0]; if (e) e.innerText = t; })(%1, %2);")
          .arg(jsString(fromAnsi(id)), jsString(fromAnsi(text))));
}

void PageEdits::navigating(const QUrl& url) {
  loadingBlank_ = isBlank(url);
  if (!loadingBlank_) waiting_.clear();  // the new page replaces what they were for
}

void PageEdits::runWaiting() {
  // The flag is cleared first, so any edit made after this runs at once instead of waiting.
  loadingBlank_ = false;
  for (const QString& edit : waiting_) page_->runJavaScript(edit, kProgramWorld);
  waiting_.clear();
}

void PageEdits::run(const QString& script) {
  // Edits queue in the order made and run in that order.
  if (loadingBlank_)
    waiting_.append(script);
  else
    page_->runJavaScript(script, kProgramWorld);
}

QString PageEdits::tagCollectionScript(const std::vector<std::string>& tagNames) {
  QJsonArray names;
  for (const std::string& tag : tagNames) names.append(fromAnsi(tag));
  // The result is the function's text followed by a call, e.g. (["title","price"]);.
  return QString::fromUtf8(kTagCollectionFunction) + QLatin1Char('(') +
         QString::fromUtf8(QJsonDocument(names).toJson(QJsonDocument::Compact)) + QStringLiteral(");");
}

void PageEdits::storeTags(const QVariant& result) {
  tags_.clear();
  // A result that is not a JSON object leaves tags_ empty.
  const QJsonObject values = QJsonDocument::fromJson(result.toString().toUtf8()).object();
  for (auto it = values.begin(); it != values.end(); ++it) tags_[toAnsi(it.key())] = toAnsi(it.value().toString());
}

std::optional<std::string> PageEdits::tagValue(const std::string& tagName) const {
  std::string key = tagName;
  // The asked name is lower-cased byte by byte, so it only matches keys that the script reported
  // in lower case.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = tags_.find(key);
  if (it == tags_.end()) return std::nullopt;
  return it->second;
}

}  // namespace ov::qt
