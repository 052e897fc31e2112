#include "platform/qt/page_host.h"

#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/qt/ansi_text.h"
#include "platform/qt/page_edits.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_ui.h"

namespace ov::qt {
namespace {

constexpr const char* kBridgeScriptName = "ovBridge";

// The first and the longest pause before a page whose renderer ended is loaded again.
constexpr int kFirstReloadMs = 250;
constexpr int kLongestReloadMs = 8000;

// The page asks its host before every navigation, its frames' included.
class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(PageHost& host, QObject* parent) : QWebEnginePage(parent), host_(&host) {}
  void detach() { host_ = nullptr; }  // a page without its host goes nowhere

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return host_ && host_->navigationRequested(url, isMainFrame, type == NavigationTypeRedirect);
  }

 private:
  PageHost* host_;
};

bool isLocalPath(const std::string& url) {
  if (!url.empty() && (url[0] == '/' || url[0] == '\\')) return true;
  return url.size() > 2 && std::isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':' &&
         (url[2] == '\\' || url[2] == '/');
}

// With OV_TRACE_FIRST_PAINT set, the moment the main window first shows a
// page of the server goes to stderr, for the start-up benchmark.
void traceFirstServerPage(FormKind kind, const std::string& address) {
  static bool done = false;
  if (done || kind != FormKind::Logon || address.rfind("http", 0) != 0) return;
  done = true;
  if (qEnvironmentVariableIsSet("OV_TRACE_FIRST_PAINT"))
    std::fprintf(stderr, "first-paint %lld\n", QDateTime::currentMSecsSinceEpoch());
}

}  // namespace

PageHost::PageHost(QtUi& ui, FormKind kind, QWidget* window, Owner owner)
    : ui_(ui), kind_(kind), window_(window), owner_(std::move(owner)), policy_(defaultPolicy(kind)) {
  browser_ = new QWebEngineView(window_);
  page_ = new GuardedPage(*this, browser_);
  browser_->setPage(page_);
  edits_ = std::make_unique<PageEdits>(page_);
  bridge_ = new PageBridge;
  bridge_->setParent(page_);
  channel_ = new QWebChannel(page_);
  channel_->registerObject(QStringLiteral("ovBridge"), bridge_);
  page_->setWebChannel(channel_, kProgramWorld);
  // A link or file dropped on the page must not take the window elsewhere.
  page_->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  installBridge();
  connectBridge();

  auto alive = alive_;
  QObject::connect(page_, &QWebEnginePage::loadingChanged, window_,
                   [this, alive](const QWebEngineLoadingInfo& info) {
                     if (!*alive || info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
                     pageLoadDone();
                     if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                         info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                       loadFinished(info.url(), info.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
                     else if (edits_->waitingForBlank() && isBlank(info.url()))
                       applyEditsToBlank();  // stopped: the page asked for next must not wait on it
                   });
  QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, window_,
                   [this, alive](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     if (*alive && !programEnding()) rendererGone(static_cast<int>(status), code);
                   });
  browser_->setGeometry(0, 0, window_->width(), window_->height());
}

// The browser, page and channel go with the window, once the handlers that
// may be running have returned.
PageHost::~PageHost() {
  *alive_ = false;
  static_cast<GuardedPage*>(page_)->detach();
}

void PageHost::connectBridge() {
  auto alive = alive_;
  bridge_->onClick = [this, alive](const ClickSnapshot& click) {
    if (*alive && kind_ != FormKind::Advertisement && fromOwnPage())
      if (auto* e = sink()) e->onPageClick(click);
  };
  bridge_->onContextMenu = [this, alive] {
    if (*alive && (kind_ == FormKind::Advertisement || fromOwnPage()))
      if (auto* e = sink()) e->onPageContextMenu();
  };
  bridge_->onKeyDown = [this, alive] {
    if (*alive && (kind_ == FormKind::Advertisement || fromOwnPage()))
      if (auto* e = sink()) e->onPageKeyDown();
  };
  bridge_->onMouseMove = [this, alive] {
    if (*alive && (kind_ == FormKind::Advertisement || fromOwnPage()))
      if (auto* e = sink()) e->onPageMouseMove();
  };
}

// The advertisements show pages from anywhere and hear only the customer's
// activity from them; every other window gets the whole bridge, in its own
// pages only.
void PageHost::installBridge() {
  QWebEngineScriptCollection& scripts = page_->scripts();
  for (const QWebEngineScript& old : scripts.find(QString::fromLatin1(kBridgeScriptName))) scripts.remove(old);
  const bool ads = kind_ == FormKind::Advertisement;
  const QStringList includes = ads ? QStringList() : ui_.ownPagePatterns();
  if (!ads && includes.isEmpty()) return;  // no pattern would mean every page
  QWebEngineScript script;
  script.setName(QString::fromLatin1(kBridgeScriptName));
  script.setSourceCode(bridgeScript(policy_, includes, !ads));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(kProgramWorld);
  script.setRunsOnSubFrames(false);
  scripts.insert(script);
}

bool PageHost::fromOwnPage() const { return ui_.isOwnPage(page_->url()); }

bool PageHost::mayShow(const QUrl& url) const {
  return kind_ == FormKind::Advertisement || isBlank(url) || ui_.isOwnPage(url);
}

void PageHost::setPolicy(const PagePolicy& policy) {
  policy_ = policy;
  installBridge();
  page_->runJavaScript(policyUpdateScript(policy_), kProgramWorld);
}

void PageHost::navigate(const std::string& url, int flags) {
  const QUrl target = isLocalPath(url) ? QUrl::fromLocalFile(QDir::fromNativeSeparators(fromAnsi(url)))
                                       : QUrl(fromAnsi(url), QUrl::TolerantMode);
  // A page asked for while the blank page that a waiting text was written
  // for is still loading waits for it: the waiting text shows until the
  // page's answer replaces it.
  if (!isBlank(target) && edits_->holding()) {
    deferred_ = Deferred{target, flags};
    return;
  }
  deferred_.reset();
  load(target, flags);
}

void PageHost::load(const QUrl& target, int flags) {
  noHistory_ = (flags & kNavNoHistory) != 0;
  // The blank page may load without asking first; edits made meanwhile are
  // meant for it.
  edits_->navigating(target);
  pageLoadAsked();
  page_->load(target);
}

void PageHost::applyEditsToBlank() {
  edits_->runWaiting();
  if (deferred_) {
    const Deferred next = *deferred_;
    deferred_.reset();
    load(next.url, next.flags);
  }
}

bool PageHost::navigationRequested(const QUrl& url, bool isMainFrame, bool redirect) {
  // The program's windows show only the server's pages and their own; a link
  // or a redirect elsewhere goes nowhere.
  bool cancel = isMainFrame && !mayShow(url);
  // While the program's own request waits for the waiting text, the page
  // shown does not take the window elsewhere.
  if (isMainFrame && deferred_ && !isBlank(url)) cancel = true;
  // A server's redirect continues a navigation that was asked about already.
  auto alive = alive_;
  if (!cancel && !redirect)
    if (auto* e = sink()) e->onBeforeNavigate(toAnsi(url.toString()), isMainFrame, &cancel);
  if (!*alive) return false;  // the handler unloaded the form
  if (isMainFrame && !cancel) {
    if (!redirect) edits_->navigating(url);
  } else if (isMainFrame && isBlank(url) && edits_->waitingForBlank()) {
    applyEditsToBlank();  // the blank page will not come: edit the page shown
  }
  return !cancel;
}

void PageHost::loadFinished(const QUrl& url, bool succeeded) {
  if (rendererDown_) {
    if (succeeded) {
      rendererDown_ = false;
      owner_.rendererDown(false);
      ui_.log(std::string(formName(kind_)) + ": the page is back");
    } else {
      scheduleReload("the page did not load");
    }
  } else if (succeeded) {
    reloadDelayMs_ = 0;
  }
  if (edits_->waitingForBlank() && isBlank(url)) applyEditsToBlank();
  edits_->dropWaiting();
  if (noHistory_) page_->history()->clear();
  // The page parameters are read before the core hears of the new document,
  // so that its look-ups can answer at once.
  auto alive = alive_;
  const std::string address = toAnsi(url.toString());
  const QString collect = PageEdits::tagCollectionScript(ui_.collectedTags());
  page_->runJavaScript(collect, kProgramWorld, [this, alive, address](const QVariant& result) {
    if (!*alive) return;
    edits_->storeTags(result);
    if (auto* e = sink()) e->onDocumentComplete(true, address);
    if (*alive && window_->isVisible()) traceFirstServerPage(kind_, address);  // the handler may unload us
  });
}

void PageHost::rendererGone(int status, int exitCode) {
  rendererDown_ = true;
  owner_.rendererDown(true);
  scheduleReload("the page's renderer ended (status " + std::to_string(status) + ", exit code " +
                 std::to_string(exitCode) + ")");
}

void PageHost::scheduleReload(const std::string& why) {
  reloadDelayMs_ = reloadDelayMs_ == 0 ? kFirstReloadMs : std::min(reloadDelayMs_ * 2, kLongestReloadMs);
  ui_.log(std::string(formName(kind_)) + ": " + why + "; loading the page again in " +
          std::to_string(reloadDelayMs_) + " ms");
  QTimer::singleShot(reloadDelayMs_, window_, [this, alive = alive_] {
    if (*alive) reloadAfterCrash();
  });
}

void PageHost::reloadAfterCrash() {
  if (!rendererDown_) return;
  pageLoadAsked();
  page_->triggerAction(QWebEnginePage::Reload);
}

}  // namespace ov::qt
