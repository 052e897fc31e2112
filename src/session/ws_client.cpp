/*
 * Carries the server's session state into the lock. updateState compares wsState with oldWsState,
 * which it reads but never writes, to choose the main page and to lock, unlock, shut down or
 * restart; LockWorkstation and UnlockWorkstation switch the cover, topmost state, running apps and
 * hooks together. stateAhead raises the cover early for a locking state, and messageProcessed
 * lifts it unless the lock kept it.
 */
#include "session/ws_client.h"

#include "app/exit_codes.h"
#include "app/platform_helpers.h"
#include "app/url.h"
#include "link/requests.h"
#include "session/main_window.h"

namespace ov {
namespace {

constexpr const char* kMissingHookLibrary = "Missing configuration files. Run setup again!";

}  // namespace

wsClient::wsClient(Platform& platform, Globals& globals, FormRegistry& forms, SessionRecord& session,
                   SessionServices services, LockdownParts lockdown)
    : platform_(platform), globals_(globals), forms_(forms), session_(session), services_(services),
      lockdown_(lockdown) {}

// Text is dropped while no processor_ is set.
void wsClient::process(const std::string& text) {
  if (processor_) processor_(text);
}

void wsClient::DeactivateAdvertisements() { services_.ads.DeactivateAdvertisements(); }

void wsClient::ResetAdTimers() { services_.ads.ResetAdTimers(); }

std::string wsClient::serverUrl(const std::string& pathAndQuery) const {
  return serverPageUrl(globals_, pathAndQuery);
}

// Skipped, not queued, while the main window is absent or not loaded.
void wsClient::navigateMain(const std::string& url) {
  if (mainWindow_ && mainWindow_->loaded()) mainWindow_->view().navigate(url, kNavNoHistory);
}

// A hook library error is only logged here; in LockWorkstation and UnlockWorkstation it goes to
// hookLibraryMissing instead.
void wsClient::goOnline() {
  try {
    platform_.hooks.goOnline();
  } catch (const HookLibraryError& e) {
    platform_.log.write("session", std::string("goOnline: ") + e.what());
  }
}

void wsClient::updateState() {
  const std::int32_t state = session_.wsState;
  const std::int32_t old = session_.oldWsState;

  // Page choice: a known state that differs from the last loads this workstation's server page;
  // the first known state after -1 also sends stateReceived; falling to -1 shows the local stopped
  // page. Example: old -1, new 1 loads wsMain.asp, sends stateReceived, then enters the state-1
  // branch below.
  if (state != -1 && old != state) navigateMain(serverUrl("/ws/wsMain.asp?wsName=" + urlEncodeQueryValue(globals_.WorkstationName)));
  if (state != -1 && old == -1) services_.link.send(requests::stateReceived());
  if (state == -1 && old != -1) navigateMain(platform_.system.programFolder() + "/wsStopped.htm");

  // States -1, 0, 2 and 13 lock, 1 unlocks, 6 shuts down and 10 restarts; any other value acts
  // only through the page choice above and goOnline.
  switch (state) {
    case -1:
      LockWorkstation();
      if (old != -1) DeactivateAdvertisements();
      break;
    case 0:
    case 2:
      LockWorkstation();
      // Ctrl+Alt+Del is blocked only on entering 0 or 2 from -1, not when moving between locked
      // states.
      if (old == -1) EnableCtrlAltDel(0);
      break;
    case 1:
      // Entering 1 hides a visible logon dialog and loads the logon profile, publishing the URL
      // filter and reading policies once it has loaded; staying in 1 only refreshes the labels.
      if (old != state) {
        if (services_.logonUser.isVisible()) services_.logonUser.hideDialog();
        lockdown_.profile.load(serverUrl("/ws/wsLogonProfile.asp?wsName=" + urlEncodeQueryValue(globals_.WorkstationName)),
                               [this] {
                                 lockdown_.urlFilter.publish();
                                 lockdown_.policies.ReadPolicies();
                               });
      } else {
        // On a state change the new page carries the values itself.
        UpdateMainPage();
      }
      // The caption reads OV, two spaces, then amount and elapsed time in angle brackets, as in
      // "OV  <2.50> <00:30>".
      if (mainWindow_ && mainWindow_->loaded())
        mainWindow_->showCaption("OV  <" + session_.amount + "> <" + session_.ElapsedTime + ">");
      // Runs on every state-1 update but acts only while locked.
      UnlockWorkstation();
      break;
    case 6:
      ShutDown();
      break;
    case 10:
      Restart();
      break;
    case 13:
      LockWorkstation();
      break;
    default:
      break;
  }

  if (session_.InternetActive != 0) goOnline();
  if (state == -1 || state == 13) goOnline();
}

void wsClient::hookLibraryMissing(const HookLibraryError& e) {
  platform_.log.write("session", std::string("hook library: ") + e.what());
  // The user sees the missing-files message before the program ends with kExitMissingHookLibrary.
  services_.messages.ShowForm("ShowMessage", kMissingHookLibrary, "1003", "");
  platform_.loop.endProgram(kExitMissingHookLibrary);
}

void wsClient::stateAhead(std::int32_t state) {
  // Covers early only for a state that locks() accepts, while unlocked and with a loaded window;
  // coveredAhead_ tells messageProcessed to undo it.
  if (!locks(state) || globals_.WorkstationLocked || !mainWindow_ || !mainWindow_->loaded()) return;
  mainWindow_->view().setCovering(true);
  coveredAhead_ = true;
}

void wsClient::messageProcessed() {
  // After a lock, LockWorkstation has already cleared coveredAhead_, so the cover stays; otherwise
  // it is lifted unless the workstation is locked.
  if (!coveredAhead_) return;
  coveredAhead_ = false;
  if (!globals_.WorkstationLocked && mainWindow_ && mainWindow_->loaded()) mainWindow_->view().setCovering(false);
}

void wsClient::LockWorkstation() {
  coveredAhead_ = false;  // the lock keeps the cover
  // Only a call while unlocked does the work: other forms unloaded, flag set, cover raised, apps
  // hidden, window made topmost and foreground for the UI thread, then keyboard and saver hooks
  // set.
  if (!globals_.WorkstationLocked) {
    forms_.unloadAllBut(FormKind::Logon);
    globals_.WorkstationLocked = true;
    // The whole desktop is covered before anything else happens.
    if (mainWindow_ && mainWindow_->loaded()) mainWindow_->view().setCovering(true);
    for (auto& [key, app] : lockdown_.runningApps) app.Hide(platform_.windows);
    const Hwnd main = mainWindow_ ? mainWindow_->handle() : globals_.MainHwnd;
    const ThreadId ui = platform_.system.uiThreadId();
    SetTopMost(platform_.windows, main, kTrue);
    ForceForeground(platform_.windows, main, ui);
    // A hook failure goes to hookLibraryMissing, which ends the program; the flag is set again
    // afterwards.
    try {
      platform_.hooks.SetKeyboardHook(ui);
      platform_.hooks.SetSaverHook();
    } catch (const HookLibraryError& e) {
      hookLibraryMissing(e);
    }
    globals_.WorkstationLocked = true;
    if (mainWindow_) mainWindow_->PosForm();
    // The advert countdown starts only for a lock with a server-reported state, not for wsState
    // -1.
    if (session_.wsState != -1) services_.ads.StartAdCountdown();
  }
  globals_.WorkstationLocked = true;
}

void wsClient::UnlockWorkstation() {
  // Reverses the lock: apps shown, topmost dropped, saver then keyboard hook removed, flag
  // cleared, cover lifted, window placed again and adverts stopped; when already unlocked only the
  // flag is set.
  if (globals_.WorkstationLocked) {
    for (auto& [key, app] : lockdown_.runningApps) app.Show(platform_.windows);
    const Hwnd main = mainWindow_ ? mainWindow_->handle() : globals_.MainHwnd;
    SetTopMost(platform_.windows, main, kFalse);
    try {
      platform_.hooks.UnsetSaverHook();
      platform_.hooks.UnsetKeyboardHook();
    } catch (const HookLibraryError& e) {
      hookLibraryMissing(e);
    }
    globals_.WorkstationLocked = false;
    if (mainWindow_ && mainWindow_->loaded()) mainWindow_->view().setCovering(false);
    if (mainWindow_) mainWindow_->PosForm();
    DeactivateAdvertisements();
  }
  globals_.WorkstationLocked = false;
}

void wsClient::UpdateMainPage() {
  if (!mainWindow_ || !mainWindow_->loaded()) return;
  MainWindow& page = *mainWindow_;
  page.showLabel("lblLogonTime", session_.LogonTime);
  page.showLabel("lblElapsedTime", session_.ElapsedTime);
  page.showLabel("lblAmount", session_.amount);
  // A remaining value that is not a number leaves its label as it was.
  if (auto t = toInt16(session_.RemainingTime))
    page.showLabel("lblRemainingTime", *t >= 0 ? session_.RemainingTime : " ");
  // A negative amount shows a blank: "-1.5" becomes " ", "12.00" shows as it is; the time above is
  // blanked only below 0, so "0" stays.
  if (auto a = toDouble(session_.RemainingAmount))
    page.showLabel("lblRemainingAmount", *a < 0 ? " " : session_.RemainingAmount);
  page.showLabel("lblTotalBilled", session_.TotalBilled);
  page.showLabel("lblTotalPayment", session_.TotalPayment);
  page.showLabel("lblBalance", session_.Balance);
}

void wsClient::SendPing() { services_.link.send(requests::ping()); }

void wsClient::ShutDown() {
  // The socket closes and the hooks come off before the power call; on refusal powerRefused
  // restores the hooks and treats the link as lost.
  services_.link.closeSocket();
  lockdown_.hookModule.RemoveHooks();
  if (!ShutdownComputer(platform_.power, platform_.system)) powerRefused("the system refused to switch off");
}

void wsClient::Restart() {
  services_.link.closeSocket();
  lockdown_.hookModule.RemoveHooks();
  if (!RestartComputer(platform_.power, platform_.system)) powerRefused("the system refused to restart");
}

// The computer keeps running, so it must not stay without hooks and without
// a link: the hooks go back, and the link counts as lost (locked, local page),
// so the reconnect timer's next tick connects again.
void wsClient::powerRefused(const std::string& what) {
  platform_.log.write("session", what + "; locked until the server is reached again");
  lockdown_.hookModule.InstallHooks();
  session_.SocketConnection = false;
  session_.oldWsState = session_.wsState;  // a change of state, whatever came before
  session_.wsState = -1;
  // Unless the state was already -1, this shows the stopped page, locks and stops adverts.
  updateState();
}

void wsClient::CloseClient() {
  // Cleared first so onQueryUnload does not cancel this unload.
  globals_.PreventUnload = false;
  if (mainWindow_) mainWindow_->unload();
}

// The guard hears of the café's close before the client ends, so that it
// takes the end as final and does not start the client again.
void wsClient::CloseClientAsked() {
  platform_.guard.closeAsked();
  CloseClient();
}

void wsClient::EnableCtrlAltDel(std::int16_t state) { lockdown_.desktop.EnableCtrlAltDel(state); }

void wsClient::ShowMessage(const std::string& msgEnglish, const std::string& msgID) {
  services_.messages.ShowForm("ShowMessage", msgEnglish, msgID, "");
}

void wsClient::CleanUpApplications() { ov::CleanUpApplications(lockdown_.runningApps, lockdown_.processControl); }

// Window handles arrive as 32-bit integers and are cast to Hwnd.
void wsClient::CloseAndKillWindow(std::int32_t hwnd) {
  lockdown_.processControl.CloseAndKillWindow(static_cast<Hwnd>(hwnd));
}

void wsClient::CloseForeignWindow(std::int32_t hwnd) {
  lockdown_.processControl.CloseForeignWindow(static_cast<Hwnd>(hwnd));
}

void wsClient::ReceiveLanguage(const MessageFields& fields) { services_.language.ReceiveLanguage(fields); }

void wsClient::ReceiveCharset(const MessageFields& fields) { services_.language.ReceiveCharset(fields); }

void wsClient::ApplyPolicy() { lockdown_.policies.ApplyPolicy(); }

void wsClient::ApplyDefaultPolicy() { lockdown_.policies.ApplyDefaultPolicy(); }

void wsClient::ReceiveDisallowedUrls(const MessageFields& fields) { lockdown_.urlFilter.ReceiveDisallowedUrls(fields); }

void wsClient::SaveAdProfile(const MessageFields& fields) { services_.ads.SaveAdProfile(fields); }

void wsClient::ShowTimeoutMessage() { services_.timeout.ShowMessage(); }

void wsClient::PlaySound(const std::string& file) { platform_.ui.playSound(file); }

void wsClient::SaveSecurityOptions(std::int16_t secure, const std::string& password) {
  services_.security.SaveSecurityOptions(secure, password);
}

// Only stored; restoreDesktop in the main window reads it at unload.
void wsClient::SetDefaultPolicyOnExit(std::int16_t value) { globals_.DefaultPolicyOnExit = value; }

void wsClient::logonCustomer(const std::string& customerId, const std::string& password) {
  services_.link.send(requests::logon(customerId, password));
}

void wsClient::logoffUser() { services_.link.send(requests::logoff()); }

void wsClient::ChangePassword(const std::string& newPassword) {
  services_.link.send(requests::changePassword(newPassword));
}

void wsClient::OrderRequest(std::int16_t serviceType, const std::string& serviceId, const std::string& description,
                            const std::string& unit, double tax, double quantity, Currency rate) {
  services_.link.send(requests::order(serviceType, serviceId, description, unit, tax, quantity, rate));
}

void wsClient::HideStartButton() { lockdown_.desktop.HideStartButton(); }

void wsClient::DisallowedApplication(Hwnd window, const std::string& exename) {
  lockdown_.processControl.DisallowedApplication(window, exename);
}

void wsClient::URLNavigation(const std::string& url, bool* cancel) { lockdown_.urlFilter.URLNavigation(url, cancel); }

}  // namespace ov
