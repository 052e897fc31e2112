#pragma once
// frmLogon, the main window: the lock screen while the workstation is locked
// and the small session bar during a customer session. It shows the café
// server's main page, sizes and places itself from that page's parameters
// and turns clicks on the page's commands into actions.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/form.h"
#include "app/globals.h"
#include "config/settings.h"
#include "dialogs/client_browser.h"
#include "lockdown/hook_module.h"
#include "lockdown/url_filter.h"
#include "platform/ports/platform.h"
#include "app/waiting_page.h"
#include "session/ws_client.h"

namespace ov {

// The machine setting (section NetConfig) that lists, separated by ";", the
// programs a page's application command may start.
inline constexpr const char* kAllowedApplications = "AllowedApplications";

class MainWindow : public Form {
 public:
  MainWindow(Platform& platform, Globals& globals, FormRegistry& forms, Settings& settings, wsClient& client,
             HookModule& hookModule, UrlFilter& urlFilter, SessionServices services);

  // Places, sizes and shows the window as the page asks.
  void PosForm();
  void CreateIECollection() { urlFilter_.CreateIECollection(); }
  void Reconnect() { services_.link.Reconnect(); }
  // Runs when the window object goes without its unload having ended the
  // program.
  void Form_Terminate();
  // The code the program ends with when this window unloads (see
  // app/exit_codes.h); a close forced by a signal is not a clean close.
  void setExitCode(int code) { exitCode_ = code; }

  // The frame's size in twips (pctMainFrame).
  float frameWidth() const { return frameWidth_; }
  float frameHeight() const { return frameHeight_; }
  bool pageConnected() const { return pageConnected_; }
  // The session's figures on the page and in the caption. The server repeats
  // its state every few seconds, mostly unchanged: a value the window shows
  // already costs no page script and no window work.
  void showLabel(const std::string& id, const std::string& text);
  void showCaption(const std::string& caption);

  // Window and page events.
  void onActivate() override;
  void onKeyDown(int* keyCode, int shift) override;
  void onMouseMove() override;
  void onQueryUnload(bool* cancel, int mode) override;
  void onDisplayChanged() override;
  void onSettingChanged() override;
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override;
  void onDocumentComplete(bool topLevel, const std::string& url) override;
  bool onPageClick(const ClickSnapshot& click) override;
  bool onPageContextMenu() override;

 protected:
  void onLoad() override;    // Form_Load
  void onUnload() override;  // Form_Unload

 private:
  void HandleSelection();
  void StartApplication(const std::string& fileName);
  void restoreDesktop();
  std::optional<double> pageNumber(const char* tagName);

  Platform& platform_;
  Globals& globals_;
  FormRegistry& forms_;
  Settings& settings_;
  wsClient& client_;
  HookModule& hookModule_;
  UrlFilter& urlFilter_;
  SessionServices services_;
  ovClientBrowser clientBrowser_;
  bool firstActivate_ = false;
  int exitCode_ = 0;  // kExitClosed
  bool pageConnected_ = false;  // MainHTMLpage: set when a page has loaded
  // What the current document and the window show, as last set; a new
  // document carries its own values, so its labels are forgotten.
  std::map<std::string, std::string> labelsShown_;
  std::optional<std::string> captionShown_;
  // A small bar until the first page says otherwise (320 x 48 pixels).
  float frameWidth_ = 4800;
  float frameHeight_ = 720;
};

}  // namespace ov
