#pragma once
// A form as a real top-level window (FormWindow), put together from its
// parts: where the window and its page stand and how they cover the desktop
// while locked (WindowPlacement), the page (PageHost) for every form but the
// network configuration, whose native fields are NetConfigFields, and the
// lock's plain stand-in (LockStandIn) while the page's renderer is gone.
// This class hands the window's events to the core.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ports/ui.h"
#include "platform/qt/page_bridge.h"
#include "platform/qt/qt_event_loop.h"

class QWidget;
class QWebEngineView;
class QKeyEvent;

namespace ov::qt {

class QtUi;
class NetConfigFields;
class PageHost;
class LockStandIn;
class WindowPlacement;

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
  QWebEngineView* browser() const;  // null for the network configuration
  PagePolicy pagePolicy() const;
  bool covering() const;
  // When it was last shown or activated, for the order of the program's windows.
  std::uint64_t raisedAt() const { return raisedAt_; }
  void setRaisedAt(std::uint64_t at) { raisedAt_ = at; }
  // The native stand-in shown while the page's renderer is gone (the lock only).
  QWidget* fallback() const;

  // Called by the window and its page.
  void windowActivated();
  bool keyPressed(QKeyEvent* event);  // true when the handler swallowed the key
  void mouseMoved();
  bool closeRequested();  // true when the close goes ahead
  void windowResized();
  // The server's address has changed: so have the pages the bridge serves.
  void ownPagesChanged();

 private:
  void showFallback(bool show);

  QtUi& ui_;
  FormKind kind_;
  // Where page and window events go; nowhere once the program is ending.
  FormEvents* sink() const { return programEnding() ? nullptr : events_; }
  FormEvents* events_ = nullptr;
  QWidget* window_ = nullptr;
  std::unique_ptr<NetConfigFields> netConfig_;  // the network configuration's native fields
  std::unique_ptr<PageHost> host_;  // the page; none for the network configuration
  std::unique_ptr<WindowPlacement> placement_;
  std::uint64_t raisedAt_ = 0;
  std::unique_ptr<LockStandIn> standIn_;  // made when first needed
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::qt
