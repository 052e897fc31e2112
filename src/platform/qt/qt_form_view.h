#pragma once
// A form as a real top-level window. Every form but the network configuration
// hosts a Qt WebEngine browser whose pages talk back over a web channel.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/ports/ui.h"
#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_event_loop.h"

class QWidget;
class QWebEngineView;
class QWebEnginePage;
class QWebChannel;
class QKeyEvent;

namespace ov::qt {

class QtUi;
class NetConfigForm;
class PageEdits;

class QtFormView : public FormView {
 public:
  QtFormView(QtUi& ui, FormKind kind);
  ~QtFormView() override;

  void setEvents(FormEvents* events) override { events_ = events; }
  Hwnd handle() const override;
  RectTwips geometry() const override;
  void setGeometry(const RectTwips& rect) override;
  void setVisible(bool visible) override;
  bool visible() const override;
  void setCaption(const std::string& caption) override;
  void navigate(const std::string& url, int flags) override;
  bool setBodyHtml(const std::string& html) override;
  bool setElementText(const std::string& id, const std::string& text) override;
  std::optional<std::string> tagValue(const std::string& tagName) override;
  void placeBrowser(const RectTwips& rect) override;
  void setFieldText(const std::string& name, const std::string& text) override;
  std::string fieldText(const std::string& name) const override;
  void setPagePolicy(bool clickDefault, bool contextMenu, bool forwardActivity) override;
  void setCovering(bool covering) override;

  FormKind kind() const { return kind_; }
  FormEvents* events() const { return events_; }
  QWidget* window() const { return window_; }
  QWebEngineView* browser() const { return browser_; }  // null for the network configuration
  PagePolicy pagePolicy() const { return policy_; }
  bool covering() const { return covering_; }
  // When it was last shown or activated, for the order of the program's windows.
  std::uint64_t raisedAt() const { return raisedAt_; }
  void setRaisedAt(std::uint64_t at) { raisedAt_ = at; }
  // The native stand-in shown while the page's renderer is gone (the lock only).
  QWidget* fallback() const { return fallback_; }

  // Called by the window and its page.
  void windowActivated();
  bool keyPressed(QKeyEvent* event);  // true when the handler swallowed the key
  void mouseMoved();
  bool closeRequested();  // true when the close goes ahead
  void windowResized();
  // False cancels the navigation.
  bool navigationRequested(const QUrl& url, bool isMainFrame, bool redirect);
  // The server's address has changed: so have the pages the bridge serves.
  void ownPagesChanged();

 private:
  struct Deferred {
    QUrl url;
    int flags = 0;
  };
  void createBrowser();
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
  QRect desktop() const;
  // Without a native cover the covering window itself spans the desktop.
  bool spansDesktop() const;
  void cover();
  void placePage();
  void rendererGone(int status, int exitCode);
  void scheduleReload(const std::string& why);
  void reloadAfterCrash();
  void showFallback(bool show);

  QtUi& ui_;
  FormKind kind_;
  // Where page and window events go; nowhere once the program is ending.
  FormEvents* sink() const { return programEnding() ? nullptr : events_; }
  FormEvents* events_ = nullptr;
  QWidget* window_ = nullptr;
  QWebEngineView* browser_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  PageBridge* bridge_ = nullptr;
  std::unique_ptr<NetConfigForm> netConfig_;  // the network configuration's native fields
  PagePolicy policy_;
  bool browserPlaced_ = false;  // until placed, the browser fills the window
  bool noHistory_ = false;
  std::unique_ptr<PageEdits> edits_;  // none for the network configuration
  std::optional<Deferred> deferred_;  // waits for the blank page's edits
  // While covering without a native cover, the window spans the desktop;
  // formRect_ is where the core placed the form, and the page sits there
  // within the window.
  bool covering_ = false;
  std::uint64_t raisedAt_ = 0;
  QRect formRect_;
  QRect browserRect_;
  // The renderer's end: the page is reloaded after a growing pause.
  bool rendererDown_ = false;
  int reloadDelayMs_ = 0;
  QWidget* fallback_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::qt
