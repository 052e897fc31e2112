/*
 * Runs the main window: onLoad starts it as the lock screen over the local stopped page, the first
 * activation installs hooks and reconnects, each completed page may set the frame size and corner
 * that PosForm applies to the work area, and page commands open dialogs or start a listed program.
 */
#include "session/main_window.h"

#include <algorithm>
#include <string_view>

#include "app/platform_helpers.h"
#include "lockdown/path_names.h"

namespace ov {
namespace {

// Alt+F6 reaches the form as key code 0.
constexpr int kKeyF6 = 117;
constexpr int kShiftAlt = 4;
// Unload modes that onQueryUnload lets through even while PreventUnload is set.
constexpr int kUnloadSessionEnding = 2;
constexpr int kUnloadTaskManager = 3;

// Whether `path` is one of the entries of a ";"-separated list, blanks
// around each entry ignored.
bool listsProgram(std::string_view list, std::string_view path) {
  // end is the next ';' or the list's end, and dropping end+1, capped at the size, removes the
  // entry with its separator. Example: " a.exe ; b.exe" against "b.exe" trims to "a.exe", no
  // match, then matches "b.exe". Empty entries never match, and the comparison is exact, case
  // included.
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(';'), list.size());
    std::string_view entry = list.substr(0, end);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (!entry.empty() && entry == path) return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

}  // namespace

MainWindow::MainWindow(Platform& platform, Globals& globals, FormRegistry& forms, Settings& settings,
                       wsClient& client, HookModule& hookModule, UrlFilter& urlFilter, SessionServices services)
    : Form(FormKind::Logon, platform.ui, forms), platform_(platform), globals_(globals), forms_(forms),
      settings_(settings), client_(client), hookModule_(hookModule), urlFilter_(urlFilter), services_(services) {}

void MainWindow::onLoad() {
  FormView& v = view();
  labelsShown_.clear();
  captionShown_.reset();
  firstActivate_ = true;
  globals_.VerticalPosition = "bottom";
  globals_.HorizontalPosition = "right";
  urlFilter_.CreateIECollection();
  v.navigate("about:blank", kNavNoHistory);
  v.setBodyHtml(kWaitingPage);
  v.navigate(platform_.system.programFolder() + "/wsStopped.htm", kNavNoHistory);
  v.placeBrowser({0, 0, frameWidth_, frameHeight_});
  globals_.WorkstationName = settings_.GetConfigValue("NetConfig", "WorkstationName", "");
  onDisplayChanged();
  platform_.loop.processEvents();
  globals_.MainHwnd = handle();
  globals_.WorkstationLocked = false;
  // wsState -1 sends updateState into its locking branch, so the window starts as the lock screen.
  client_.session().wsState = -1;
  client_.updateState();
  urlFilter_.CreateIECollection();
}

void MainWindow::onActivate() {
  // Only the first activation after onLoad places the window, installs the hooks and reconnects.
  if (!firstActivate_) return;
  PosForm();
  globals_.MainHwnd = handle();
  hookModule_.InstallHooks();
  Reconnect();
  firstActivate_ = false;
}

void MainWindow::onKeyDown(int* keyCode, int shift) {
  if (*keyCode == kKeyF6 && shift == kShiftAlt) *keyCode = 0;
  // Any key press or mouse move restarts the advertisement timers.
  client_.ResetAdTimers();
}

void MainWindow::onMouseMove() { client_.ResetAdTimers(); }

void MainWindow::onQueryUnload(bool* cancel, int mode) {
  // Any other unload is cancelled only while PreventUnload is set; CloseClient clears it first.
  if (mode == kUnloadSessionEnding || mode == kUnloadTaskManager) return;
  if (globals_.PreventUnload) *cancel = true;
}

// Shared by onUnload and Form_Terminate; the default policy is applied only when
// SetDefaultPolicyOnExit stored a non-zero value.
void MainWindow::restoreDesktop() {
  client_.UnlockWorkstation();
  client_.EnableCtrlAltDel(kTrue);
  hookModule_.RemoveHooks();
  if (globals_.DefaultPolicyOnExit != 0) client_.ApplyDefaultPolicy();
  forms_.unloadFromLastToFirstButOne();
}

void MainWindow::onUnload() {
  restoreDesktop();
  urlFilter_.release();
  platform_.loop.endProgram(exitCode_);
}

void MainWindow::Form_Terminate() {
  restoreDesktop();
  client_.goOnline();
  platform_.loop.endProgram(exitCode_);
}

void MainWindow::onDisplayChanged() {
  platform_.loop.processEvents();
  PosForm();
}

void MainWindow::onSettingChanged() { PosForm(); }

void MainWindow::onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) {
  (void)topLevel;
  // A cancelled navigation leaves pageConnected_ as it was; any other marks the page unconnected,
  // so clicks go unread until onDocumentComplete sets it again.
  checkNavigation(url, cancel);
  if (cancel && *cancel) return;  // the page shown stays
  pageConnected_ = false;
}

// A missing tag yields nullopt silently; text that plainPageNumber rejects is logged and also
// yields nullopt, so that frame dimension keeps its value.
std::optional<double> MainWindow::pageNumber(const char* tagName) {
  auto text = view().tagValue(tagName);
  if (!text) return std::nullopt;
  auto plain = plainPageNumber(*text);
  if (!plain) platform_.log.write("main window", std::string("page parameter ") + tagName + " is not a number");
  return plain ? toDouble(*plain) : std::nullopt;
}

void MainWindow::onDocumentComplete(bool topLevel, const std::string& url) {
  (void)url;
  if (!topLevel) return;
  pageConnected_ = true;
  // A new document starts with no cached labels, so showLabel writes each of them again.
  labelsShown_.clear();
  // Each parameter on its own: one that cannot be read keeps its setting.
  if (auto h = view().tagValue("ovHorizontalPosition")) globals_.HorizontalPosition = *h;
  if (auto v = view().tagValue("ovVerticalPosition")) globals_.VerticalPosition = *v;
  // Page pixels become twips plus a fixed margin: at 15 twips per pixel, OVWidth 320 gives
  // 320*15+80 = 4880, and OVHeight 48 gives 48*15+50 = 770.
  if (auto w = pageNumber("OVWidth"))
    frameWidth_ = static_cast<float>(*w) * platform_.windows.twipsPerPixelX() + 80.0f;
  if (auto h = pageNumber("OVHeight"))
    frameHeight_ = static_cast<float>(*h) * platform_.windows.twipsPerPixelY() + 50.0f;
  PosForm();
  // Whoever covered the screen while no lock was up may let go now: while
  // locked the main window covers the whole desktop, whatever size the
  // page asks for, with the page drawn inside it.
  if (globals_.WorkstationLocked) platform_.guard.lockShown();
}

void MainWindow::showLabel(const std::string& id, const std::string& text) {
  // try_emplace adds only an unseen id; a known id with the same text skips the page. Example:
  // lblAmount "2.50" twice writes once, then "3.00" writes again.
  auto [it, added] = labelsShown_.try_emplace(id, text);
  if (!added && it->second == text) return;
  it->second = text;
  view().setElementText(id, text);
}

void MainWindow::showCaption(const std::string& caption) {
  // An unset captionShown_ equals no string, so the first call always sets the caption.
  if (captionShown_ == caption) return;
  captionShown_ = caption;
  view().setCaption(caption);
}

bool MainWindow::onPageClick(const ClickSnapshot& click) {
  if (!pageConnected_) return true;
  clientBrowser_.FindSelected(click, platform_.log);
  HandleSelection();
  return true;
}

bool MainWindow::onPageContextMenu() { return !pageConnected_; }

// The key is the lower-cased positions joined by '-'; only the nine listed keys move the window
// away from bottom-right. Example: "Top" and "CENTER" give top-center, so with L = 0, W = 19200
// and fw = 4800, left = 9600 - 2400 = 7200 and top = T.
void MainWindow::PosForm() {
  if (!loaded()) return;
  FormView& v = view();
  const float fw = frameWidth_, fh = frameHeight_;
  const RectTwips area = platform_.windows.workArea();
  const float L = area.left, T = area.top, W = area.width, H = area.height;

  v.setVisible(false);
  const std::string key = toLowerAscii(globals_.VerticalPosition) + "-" + toLowerAscii(globals_.HorizontalPosition);
  // A position that itself holds '-' gives a key outside kKnown, hence bottom-right.
  const std::string_view vertical(key.data(), key.find('-'));
  const std::string_view horizontal = std::string_view(key).substr(key.find('-') + 1);
  static const char* const kKnown[] = {"top-left",      "top-center",    "top-right",
                                       "middle-left",   "middle-center", "middle-right",
                                       "bottom-left",   "bottom-center", "bottom-right"};
  bool known = false;
  for (const char* k : kKnown) known = known || key == k;

  float left = L + W - fw, top = T + H - fh;  // bottom-right, also for an unknown key
  if (known) {
    if (horizontal == "left") left = L;
    if (horizontal == "center") left = L + W / 2.0f - fw / 2.0f;
    if (vertical == "top") top = T;
    if (vertical == "middle") top = T + H / 2.0f - fh / 2.0f;
  }
  // Hidden meanwhile, the window first moves at its current size, then takes the frame size, and
  // the browser fills the frame.
  RectTwips g = v.geometry();
  v.setGeometry({left, top, g.width, g.height});
  v.setGeometry({left, top, fw, fh});
  v.placeBrowser({0, 0, fw, fh});
  v.setVisible(true);
}

void MainWindow::HandleSelection() {
  // Nothing happens unless FindSelected marked both the object and the command valid; unknown
  // commands are ignored.
  if (!clientBrowser_.ValidObject || !clientBrowser_.ValidCommand) return;
  const std::string& command = clientBrowser_.SelectedCommand;
  if (command == "cmdLogon") {
    services_.logonUser.ShowForm("Logon");
  } else if (command == "cmdLogoff") {
    client_.logoffUser();
  } else if (command == "cmdChangePassword") {
    services_.changePassword.ShowForm("ChangePassword");
  } else if (command == "cmdShowHistory") {
    services_.customerHistory.ShowForm("ShowHistory", clientBrowser_.CurrentCustomer);
  } else if (command == "cmdNetConfig") {
    // On a guarded PC the guard writes the network settings only after staff
    // typed the security password for them: ask for it first.
    if (platform_.guard.guarded())
      services_.messages.ShowForm("NetConfigPassword", "", "", "");
    else
      services_.netConfig.ShowForm("");
  } else if (command == "cmdCloseWorkstation") {
    // Non-zero SecureWorkstation asks for the security password; zero shows the security alert.
    services_.messages.ShowForm(globals_.SecureWorkstation != 0 ? "SecurityPassword" : "ShowSecurityAlert", "", "",
                                "");
  } else if (command == "cmdMakeOrder") {
    services_.serviceOrder.ShowForm("MakeOrder", "");
  } else if (command == "cmdApplication") {
    StartApplication(clientBrowser_.FileName);
  }
}

// Only the programs the machine's settings list are started, each by its
// path as written there: a page cannot name a program of its own choosing.
void MainWindow::StartApplication(const std::string& fileName) {
  // Read on every request, so a changed list applies to the next click.
  const std::string allowed = settings_.GetConfigValue("NetConfig", kAllowedApplications, "");
  if (fileName.empty() || !listsProgram(allowed, fileName)) {
    platform_.log.write("session bar", "the program \"" + fileName + "\" is not in " + kAllowedApplications +
                                           "; not started");
    return;
  }
  // The name is a program path, started as it is: never a command line.
  if (platform_.processes.start(fileName, ShowStyle::Maximized) == 0)
    platform_.log.write("session bar", "cannot start the program " + fileName);
}

}  // namespace ov
