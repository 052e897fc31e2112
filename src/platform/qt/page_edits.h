#pragma once
// The program's edits to the page a form shows: its body, the text of an
// element, and the page's parameters (the values of the tags the core reads)
// collected after every load.
//
// The blank page may load without asking first, and a waiting text is
// written into it before it has come: edits made while it loads wait for it
// and run once it is there (or once it will not come); a navigation to any
// other page drops them, since that page replaces what they were for.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEngineScript>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWebEnginePage;

namespace ov::qt {

// The script world the program's own scripts run in, apart from the page's.
inline constexpr quint32 kProgramWorld = QWebEngineScript::ApplicationWorld;

bool isBlank(const QUrl& url);

class PageEdits {
 public:
  explicit PageEdits(QWebEnginePage* page) : page_(page) {}

  void setBodyHtml(const std::string& html);
  void setElementText(const std::string& id, const std::string& text);

  // A top-level navigation to `url` goes ahead.
  void navigating(const QUrl& url);
  // The blank page they wait for is there, or will not come: the waiting
  // edits run on the page shown.
  void runWaiting();
  // A page has finished loading: edits still waiting are for nothing now.
  void dropWaiting() { waiting_.clear(); }
  bool waitingForBlank() const { return loadingBlank_; }
  // Edits wait for the blank page, so a page asked for meanwhile must wait too.
  bool holding() const { return loadingBlank_ && !waiting_.empty(); }

  // The script that reads the values of these tags from the page, and its
  // result, kept for tagValue.
  static QString tagCollectionScript(const std::vector<std::string>& names);
  void storeTags(const QVariant& result);
  std::optional<std::string> tagValue(const std::string& tagName) const;

 private:
  void run(const QString& script);

  QWebEnginePage* page_;
  bool loadingBlank_ = false;
  QStringList waiting_;
  std::map<std::string, std::string> tags_;  // lower-case tag name -> value
};

}  // namespace ov::qt
