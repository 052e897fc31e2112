#pragma once
// One form on Win32: a top-level window with the web view for its pages, or
// native controls (the network settings form). The lock page (the main
// window) covers the whole desktop while locking; while its page is missing
// (no web view runtime, or its process failed) it shows a native stand-in
// with the workstation's name and a Log on button.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ports/ui.h"
#include "platform/win32/ui/page_policy.h"

namespace ov::win32 {

class Win32Ui;
class WebViewHost;

class Win32FormView : public FormView {
 public:
  Win32FormView(Win32Ui& ui, FormKind kind);
  ~Win32FormView() override;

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

  HWND window() const { return window_; }
  FormKind kind() const { return kind_; }
  bool covering() const { return covering_; }
  // Whether the native stand-in shows instead of the page.
  bool standInShown() const;
  std::uint64_t raisedAt() const { return raisedAt_; }
  void setRaisedAt(std::uint64_t at) { raisedAt_ = at; }
  void ownPagesChanged();
  void displayChanged();

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  FormEvents* sink() const { return events_; }
  void createNetConfig();
  void createBrowser();
  void webViewCreated(bool ready);
  void pageMessage(const std::wstring& message);
  void navigationStarting(const std::wstring& url, bool redirect, bool* cancel);
  void navigationCompleted(const std::wstring& url, bool succeeded);
  void processFailed();
  void reloadAfterFailure();
  void installBridge();
  void runEdit(const std::wstring& script);
  void showStandIn(bool show);
  void cover();
  void placePage();
  bool mayShow(const std::wstring& url) const;
  bool fromOwnPage() const;
  int twipsX(float twips) const;
  int twipsY(float twips) const;

  Win32Ui& ui_;
  FormKind kind_;
  HWND window_ = nullptr;
  FormEvents* events_ = nullptr;
  PagePolicy policy_;
  std::unique_ptr<WebViewHost> web_;
  bool pageDown_ = true;  // no page shows: the stand-in does
  std::wstring url_;       // the page shown or asked for
  int reloadDelayMs_ = 0;
  bool covering_ = false;
  RECT formRect_{};        // where the core placed the form, while the window spans the desktop
  RECT browserRect_{};     // the page within the form
  bool browserPlaced_ = false;
  HWND standInName_ = nullptr;
  HWND standInLogon_ = nullptr;
  std::map<std::string, HWND> edits_;
  std::map<std::string, std::string> tags_;
  std::uint64_t raisedAt_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::win32
