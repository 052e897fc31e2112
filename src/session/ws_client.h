#pragma once
// The session object (Client): the session as the café server last reported
// it, the state machine that locks and unlocks the workstation, and the
// operations the server's commands and the customer's clicks reach.
#include <cstdint>
#include <functional>
#include <string>

#include "app/form.h"
#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "link/command_target.h"
#include "lockdown/hook_module.h"
#include "lockdown/logon_profile.h"
#include "lockdown/policies.h"
#include "lockdown/process_control.h"
#include "lockdown/url_filter.h"
#include "platform/ports/platform.h"
#include "session/desktop.h"
#include "session/session_record.h"

namespace ov {

class MainWindow;

// The other subsystems, as the session and its main window reach them.
struct SessionServices {
  MessageDialog& messages;    // frmHtmlMessage
  Dialog& logonUser;          // frmLogonUser
  Dialog& changePassword;     // frmChangePassword
  Dialog& customerHistory;    // frmCustomerHistory
  Dialog& serviceOrder;       // frmServiceOrder
  Dialog& netConfig;          // frmNetConfig
  TimeoutWarning& timeout;    // frmTimeoutMessage
  ServerLink& link;
  Advertising& ads;
  SecurityStore& security;
  LanguageStore& language;
};

// The lockdown parts the session drives.
struct LockdownParts {
  Desktop& desktop;
  LogonProfile& profile;
  ProcessControl& processControl;
  OVApplications& runningApps;
  UrlFilter& urlFilter;
  Policies& policies;
  HookModule& hookModule;
};

class wsClient : public CommandTarget, public SessionActions {
 public:
  wsClient(Platform& platform, Globals& globals, FormRegistry& forms, SessionRecord& session,
           SessionServices services, LockdownParts lockdown);

  // The main window is created after the session object; bind it before use.
  void bindMainWindow(MainWindow& mainWindow) { mainWindow_ = &mainWindow; }
  // The command dispatcher that `process` hands each decoded message to.
  void setCommandProcessor(std::function<void(const std::string&)> processor) {
    processor_ = std::move(processor);
  }

  // From the link.
  void process(const std::string& text);
  void DeactivateAdvertisements();
  void ResetAdTimers();

  // The state machine.
  void updateState() override;
  // A locking state known before its message is processed (the link still
  // waits for the message's last fields): the desktop is covered at once,
  // and the lock follows with the message.
  void stateAhead(std::int32_t state);
  // After each processed message: a cover put up ahead of a message that
  // did not lock after all (it was dropped) comes down again.
  void messageProcessed();
  void LockWorkstation();
  void UnlockWorkstation();

  // CommandTarget.
  SessionRecord& session() override { return session_; }
  void SendPing() override;
  void ShutDown() override;
  void EnableCtrlAltDel(std::int16_t state) override;
  void ShowMessage(const std::string& msgEnglish, const std::string& msgID) override;
  void CleanUpApplications() override;
  void CloseAndKillWindow(std::int32_t hwnd) override;
  void CloseForeignWindow(std::int32_t hwnd) override;
  void CloseClientAsked() override;
  void ReceiveLanguage(const MessageFields& fields) override;
  void ReceiveCharset(const MessageFields& fields) override;
  void Restart() override;
  void ApplyPolicy() override;
  void ReceiveDisallowedUrls(const MessageFields& fields) override;
  void SaveAdProfile(const MessageFields& fields) override;
  void ShowTimeoutMessage() override;
  void PlaySound(const std::string& file) override;
  void SaveSecurityOptions(std::int16_t secure, const std::string& password) override;
  void SetDefaultPolicyOnExit(std::int16_t value) override;

  // SessionActions.
  std::int32_t wsState() const override { return session_.wsState; }
  void logonCustomer(const std::string& customerId, const std::string& password) override;
  void logoffUser() override;
  void ChangePassword(const std::string& newPassword) override;
  void OrderRequest(std::int16_t serviceType, const std::string& serviceId, const std::string& description,
                    const std::string& unit, double tax, double quantity, Currency rate) override;
  // After the security password (the guard has checked it).
  void CloseClient() override;

  // Lockdown operations of the session object.
  void HideStartButton();
  void ApplyDefaultPolicy();
  void DisallowedApplication(Hwnd window, const std::string& exename);
  void URLNavigation(const std::string& url, bool* cancel);
  void goOnline();

 private:
  void UpdateMainPage();
  // The states in which updateState locks the workstation.
  static bool locks(std::int32_t state) { return state == -1 || state == 0 || state == 2 || state == 13; }
  void navigateMain(const std::string& url);
  std::string serverUrl(const std::string& pathAndQuery) const;
  // A missing hook library ends the program after telling the customer.
  void hookLibraryMissing(const HookLibraryError& e);
  // A refused shutdown or restart: hooks back, link dropped, locked.
  void powerRefused(const std::string& what);

  Platform& platform_;
  Globals& globals_;
  FormRegistry& forms_;
  SessionRecord& session_;
  SessionServices services_;
  LockdownParts lockdown_;
  MainWindow* mainWindow_ = nullptr;
  bool coveredAhead_ = false;  // covered by stateAhead, not yet locked
  std::function<void(const std::string&)> processor_;
};

}  // namespace ov
