#pragma once
// The browser inside a form's window and the rules for what it shows. A
// window shows only the program's own pages and the server's (the
// advertisements show anything); the page bridge is injected into those
// pages alone (the advertisements hear only the customer's activity). A page
// asked for while a waiting text is being written into the blank page waits
// until it is there. When the page's renderer process ends (killed, out of
// memory, crashed) the page is loaded again after a pause that grows with
// every new end, and the form is told, so that the lock can show its plain
// stand-in meanwhile.
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ports/ui.h"
#include "platform/qt/page_bridge.h"

class QWidget;
class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace ov::qt {

class QtUi;
class PageEdits;

class PageHost {
 public:
  struct Owner {
    // Where page events go; none once the program is ending or the form is gone.
    std::function<FormEvents*()> sink;
    // The renderer ended (true), or the page it showed is back (false).
    std::function<void(bool)> rendererDown;
  };
  PageHost(QtUi& ui, FormKind kind, QWidget* window, Owner owner);
  ~PageHost();

  QWebEngineView* browser() const { return browser_; }
  PageEdits& edits() { return *edits_; }
  PagePolicy policy() const { return policy_; }
  void setPolicy(const PagePolicy& policy);
  bool rendererDown() const { return rendererDown_; }

  void navigate(const std::string& url, int flags);
  // False cancels the navigation.
  bool navigationRequested(const QUrl& url, bool isMainFrame, bool redirect);
  // The server's address has changed: so have the pages the bridge serves.
  void ownPagesChanged() { installBridge(); }

 private:
  struct Deferred {
    QUrl url;
    int flags = 0;
  };
  void connectBridge();
  void installBridge();
  // Whether the document shown is one of the program's own pages.
  bool fromOwnPage() const;
  // Whether this window may show `url` at its top level.
  bool mayShow(const QUrl& url) const;
  void load(const QUrl& target, int flags);
  // The blank page has loaded (or will not): the edits meant for it run, and
  // the page asked for meanwhile loads.
  void applyEditsToBlank();
  void loadFinished(const QUrl& url, bool succeeded);
  void rendererGone(int status, int exitCode);
  void scheduleReload(const std::string& why);
  void reloadAfterCrash();
  FormEvents* sink() const { return owner_.sink(); }

  QtUi& ui_;
  FormKind kind_;
  QWidget* window_;
  Owner owner_;
  QWebEngineView* browser_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  PageBridge* bridge_ = nullptr;
  std::unique_ptr<PageEdits> edits_;
  PagePolicy policy_;
  bool noHistory_ = false;
  std::optional<Deferred> deferred_;  // waits for the blank page's edits
  bool rendererDown_ = false;
  int reloadDelayMs_ = 0;
  // The page and the bridge outlive the host by a moment (deferred
  // deletion); what they hear then goes nowhere.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::qt
