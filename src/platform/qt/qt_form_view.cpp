#include "platform/qt/qt_form_view.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "platform/qt/ansi_text.h"
#include "platform/qt/form_window.h"
#include "platform/qt/key_codes.h"
#include "platform/qt/net_config_form.h"
#include "platform/qt/page_edits.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/screen_cover.h"

namespace ov::qt {
namespace {

constexpr const char* kBridgeScriptName = "ovBridge";

// The page asks the form before every navigation, its frames' included.
class GuardedPage : public QWebEnginePage {
 public:
  GuardedPage(QtFormView& view, QObject* parent) : QWebEnginePage(parent), view_(&view) {}
  void detach() { view_ = nullptr; }  // a page without its form goes nowhere

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return view_ && view_->navigationRequested(url, isMainFrame, type == NavigationTypeRedirect);
  }

 private:
  QtFormView* view_;
};

bool isLocalPath(const std::string& url) {
  if (!url.empty() && (url[0] == '/' || url[0] == '\\')) return true;
  return url.size() > 2 && std::isalpha(static_cast<unsigned char>(url[0])) && url[1] == ':' &&
         (url[2] == '\\' || url[2] == '/');
}

// The forms' sizes include a caption and borders of their own, 380 and 80
// twips, and their pages are laid out inside what is left. Here the window
// manager draws the frame around the window, so a captioned form's window is
// that much smaller and its page fills it.
QSize decorationPixels(FormKind kind, const QtScreen& s) {
  switch (kind) {
    case FormKind::LogonUser:
    case FormKind::ChangePassword:
    case FormKind::HtmlMessage:
    case FormKind::CustomerHistory:
    case FormKind::ServiceOrder:
      return {static_cast<int>(std::lround(80 / s.twipsPerPixelX())),
              static_cast<int>(std::lround(380 / s.twipsPerPixelY()))};
    default:
      return {0, 0};
  }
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

// The first and the longest pause before a page whose renderer ended is loaded again.
constexpr int kFirstReloadMs = 250;
constexpr int kLongestReloadMs = 8000;


}  // namespace

QtFormView::QtFormView(QtUi& ui, FormKind kind) : ui_(ui), kind_(kind), policy_(defaultPolicy(kind)) {
  window_ = new FormWindow(*this);
  window_->setWindowFlags(windowFlags(kind));
  window_->setObjectName(QString::fromLatin1(formName(kind)));
  window_->setWindowTitle(QString());
  if (kind == FormKind::Logon) paintPlain(window_);
  if (kind == FormKind::NetConfig)
    netConfig_ = std::make_unique<NetConfigForm>(window_, [this, alive = alive_](const std::string& id) {
      if (!*alive) return;
      if (auto* e = sink()) e->onButton(id);
    });
  else
    createBrowser();
  ui_.formCreated(this);
}

QtFormView::~QtFormView() {
  *alive_ = false;
  events_ = nullptr;
  if (covering_ && ui_.screenCover()) ui_.screenCover()->release();
  ui_.formDestroyed(this);
  // A form may be unloaded from inside one of its own handlers (a key press
  // on the window, a message from its page): the window, with its browser,
  // page and channel, is hidden now and deleted once those have returned.
  static_cast<FormWindow*>(window_)->detach();
  if (page_) static_cast<GuardedPage*>(page_)->detach();
  window_->hide();
  window_->deleteLater();
}

void QtFormView::createBrowser() {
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

  // The bridge outlives the view by a moment (deferred deletion); what it
  // hears then goes nowhere.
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
                   [this, alive = alive_](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                     if (*alive && !programEnding()) rendererGone(static_cast<int>(status), code);
                   });
  browser_->setGeometry(0, 0, window_->width(), window_->height());
}

// The advertisements show pages from anywhere and hear only the customer's
// activity from them; every other window gets the whole bridge, in its own
// pages only.
void QtFormView::installBridge() {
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

void QtFormView::ownPagesChanged() {
  if (page_) installBridge();
}

bool QtFormView::fromOwnPage() const { return page_ && ui_.isOwnPage(page_->url()); }

bool QtFormView::mayShow(const QUrl& url) const {
  return kind_ == FormKind::Advertisement || isBlank(url) || ui_.isOwnPage(url);
}

void QtFormView::setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) {
  policy_ = {clickDefault, contextMenu, forwardActivity};
  if (!page_) return;
  installBridge();
  page_->runJavaScript(policyUpdateScript(policy_), kProgramWorld);
}

Hwnd QtFormView::handle() const { return static_cast<Hwnd>(window_->winId()); }

RectTwips QtFormView::geometry() const {
  const QtScreen& s = ui_.screen();
  const QRect r = spansDesktop() ? formRect_ : QRect(window_->pos(), window_->size());
  const QSize frame = decorationPixels(kind_, s);
  return {r.x() * s.twipsPerPixelX(), r.y() * s.twipsPerPixelY(), (r.width() + frame.width()) * s.twipsPerPixelX(),
          (r.height() + frame.height()) * s.twipsPerPixelY()};
}

void QtFormView::setGeometry(const RectTwips& rect) {
  const QtScreen& s = ui_.screen();
  const QPoint at(static_cast<int>(std::lround(rect.left / s.twipsPerPixelX())),
                  static_cast<int>(std::lround(rect.top / s.twipsPerPixelY())));
  const QSize frame = decorationPixels(kind_, s);
  const QSize size(std::max(1, static_cast<int>(std::lround(rect.width / s.twipsPerPixelX())) - frame.width()),
                   std::max(1, static_cast<int>(std::lround(rect.height / s.twipsPerPixelY())) - frame.height()));
  if (spansDesktop()) {
    formRect_ = QRect(at, size);
    cover();
    return;
  }
  window_->move(at);
  window_->resize(size);
}

// A covering form stays up whatever it is told until it stops covering.
void QtFormView::setVisible(bool visible) {
  if (covering_ && !visible) return;
  const bool shown = visible && !window_->isVisible();
  window_->setVisible(visible);
  if (shown) ui_.raised(this);
}

bool QtFormView::spansDesktop() const { return covering_ && !ui_.screenCover(); }

QRect QtFormView::desktop() const {
  if (ScreenCover* c = ui_.screenCover()) return c->desktop();
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : window_->geometry();
}

void QtFormView::setCovering(bool covering) {
  if (covering == covering_) return;
  // With a native cover the cover is what locks: the window keeps its place
  // above it, and the cover goes up first.
  if (ScreenCover* c = ui_.screenCover()) {
    covering_ = covering;
    if (covering)
      c->engage(window_);
    else
      c->release();
    placePage();
  } else if (covering) {
    formRect_ = QRect(window_->pos(), window_->size());
    covering_ = true;
    cover();
  } else {
    covering_ = false;
    window_->setGeometry(formRect_);
    placePage();
  }
  if (fallback_) showFallback(rendererDown_);
}

void QtFormView::cover() {
  const QRect d = desktop();
  if (window_->geometry() != d) window_->setGeometry(d);
  placePage();
}

// The page where the core placed the form; within the window while it spans the desktop.
void QtFormView::placePage() {
  const bool spans = spansDesktop();
  const QRect form = spans ? formRect_ : QRect(window_->pos(), window_->size());
  const QPoint origin = spans ? form.topLeft() - desktop().topLeft() : QPoint(0, 0);
  if (browser_) {
    const QRect page = browserPlaced_ ? browserRect_ : QRect(QPoint(0, 0), form.size());
    browser_->setGeometry(page.translated(origin));
  }
  if (fallback_) {
    fallback_->setGeometry(window_->rect());
    // Its name and button sit on the primary monitor.
    QMargins margins;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (spans && primary) {
      const QRect d = desktop(), p = primary->geometry().intersected(desktop());
      if (!p.isEmpty())
        margins = QMargins(p.left() - d.left(), p.top() - d.top(), d.right() - p.right(), d.bottom() - p.bottom());
    }
    fallback_->layout()->setContentsMargins(margins);
  }
}

bool QtFormView::visible() const { return window_->isVisible(); }

void QtFormView::setCaption(const std::string& caption) { window_->setWindowTitle(fromAnsi(caption)); }

void QtFormView::navigate(const std::string& url, int flags) {
  if (!page_) return;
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

void QtFormView::load(const QUrl& target, int flags) {
  noHistory_ = (flags & kNavNoHistory) != 0;
  // The blank page may load without asking first; edits made meanwhile are
  // meant for it.
  edits_->navigating(target);
  pageLoadAsked();
  page_->load(target);
}

void QtFormView::applyEditsToBlank() {
  edits_->runWaiting();
  if (deferred_) {
    const Deferred next = *deferred_;
    deferred_.reset();
    load(next.url, next.flags);
  }
}

bool QtFormView::navigationRequested(const QUrl& url, bool isMainFrame, bool redirect) {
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

void QtFormView::loadFinished(const QUrl& url, bool succeeded) {
  if (rendererDown_) {
    if (succeeded) {
      rendererDown_ = false;
      showFallback(false);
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

std::optional<std::string> QtFormView::tagValue(const std::string& tagName) {
  return edits_ ? edits_->tagValue(tagName) : std::nullopt;
}

bool QtFormView::setBodyHtml(const std::string& html) {
  if (!edits_) return false;
  edits_->setBodyHtml(html);
  return true;
}

bool QtFormView::setElementText(const std::string& id, const std::string& text) {
  if (!edits_) return false;
  edits_->setElementText(id, text);
  return true;
}

void QtFormView::placeBrowser(const RectTwips& rect) {
  if (!browser_) return;
  const QtScreen& s = ui_.screen();
  browserPlaced_ = true;
  browserRect_ = QRect(static_cast<int>(std::lround(rect.left / s.twipsPerPixelX())),
                       static_cast<int>(std::lround(rect.top / s.twipsPerPixelY())),
                       std::max(0, static_cast<int>(std::lround(rect.width / s.twipsPerPixelX()))),
                       std::max(0, static_cast<int>(std::lround(rect.height / s.twipsPerPixelY()))));
  placePage();
}

void QtFormView::windowResized() {
  if (spansDesktop()) return;  // the page keeps its place within the window
  if (browser_ && !browserPlaced_) browser_->setGeometry(0, 0, window_->width(), window_->height());
  if (fallback_) fallback_->setGeometry(window_->rect());
}

// The page's renderer process ended (killed, out of memory, crashed): the
// page is loaded again after a pause that grows with every new end, and the
// lock shows a plain stand-in meanwhile, never an empty window.
void QtFormView::rendererGone(int status, int exitCode) {
  rendererDown_ = true;
  if (kind_ == FormKind::Logon) showFallback(true);
  scheduleReload("the page's renderer ended (status " + std::to_string(status) + ", exit code " +
                 std::to_string(exitCode) + ")");
}

void QtFormView::scheduleReload(const std::string& why) {
  reloadDelayMs_ = reloadDelayMs_ == 0 ? kFirstReloadMs : std::min(reloadDelayMs_ * 2, kLongestReloadMs);
  ui_.log(std::string(formName(kind_)) + ": " + why + "; loading the page again in " +
          std::to_string(reloadDelayMs_) + " ms");
  QTimer::singleShot(reloadDelayMs_, window_, [this, alive = alive_] {
    if (*alive) reloadAfterCrash();
  });
}

void QtFormView::reloadAfterCrash() {
  if (!rendererDown_ || !page_) return;
  pageLoadAsked();
  page_->triggerAction(QWebEnginePage::Reload);
}

void QtFormView::showFallback(bool show) {
  if (!show) {
    if (fallback_) fallback_->hide();
    return;
  }
  if (!fallback_) {
    fallback_ = new QWidget(window_);
    fallback_->setObjectName(QStringLiteral("fallback"));
    paintPlain(fallback_);
    auto* layout = new QVBoxLayout(fallback_);
    auto* name = new QLabel(fallback_);
    name->setObjectName(QStringLiteral("lblWorkstation"));
    QFont font = name->font();
    font.setPointSize(font.pointSize() * 2);
    name->setFont(font);
    auto* logon = new QPushButton(QStringLiteral("Log on"), fallback_);
    logon->setObjectName(QStringLiteral("cmdLogon"));
    // The same as the page's own cmdLogon.
    QObject::connect(logon, &QPushButton::clicked, fallback_, [this] {
      ClickSnapshot click;
      click.path = {DomNode{"cmdLogon", {}}, DomNode{"WorkstationObject", {}}};
      if (auto* e = sink()) e->onPageClick(click);
    });
    layout->addStretch();
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(logon, 0, Qt::AlignHCenter);
    layout->addStretch();
  }
  fallback_->findChild<QLabel*>(QStringLiteral("lblWorkstation"))->setText(fromAnsi(ui_.workstationName()));
  fallback_->findChild<QPushButton*>(QStringLiteral("cmdLogon"))->setVisible(covering_);
  placePage();
  fallback_->show();
  fallback_->raise();
}

void QtFormView::setFieldText(const std::string& name, const std::string& text) {
  if (netConfig_) netConfig_->setFieldText(name, text);
}

std::string QtFormView::fieldText(const std::string& name) const {
  return netConfig_ ? netConfig_->fieldText(name) : std::string();
}

void QtFormView::windowActivated() {
  ui_.raised(this);
  if (auto* e = sink()) e->onActivate();
}

bool QtFormView::keyPressed(QKeyEvent* event) {
  int code = virtualKey(event->key());
  FormEvents* e = sink();
  if (code == 0 || !e) return false;
  e->onKeyDown(&code, shiftState(event->modifiers()));
  return code == 0;
}

void QtFormView::mouseMoved() {
  if (auto* e = sink()) e->onMouseMove();
}

bool QtFormView::closeRequested() {
  bool cancel = false;
  if (auto* e = sink()) e->onQueryUnload(&cancel, 0);
  if (cancel) return false;
  auto alive = alive_;
  QTimer::singleShot(0, window_, [this, alive] {
    if (*alive && sink()) sink()->onCloseAccepted();
  });
  return true;
}

}  // namespace ov::qt
