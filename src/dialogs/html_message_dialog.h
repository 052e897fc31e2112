#pragma once
// frmHtmlMessage: the server's message page, and the local pages that stand
// between the customer and a staff action: closing the client (the password
// page, or the warning page on a workstation the café left unsecured) and
// the network settings (the password page).
#include "app/services.h"
#include "dialogs/dialog_form.h"
#include "dialogs/security_options.h"

namespace ov {

// The program's title, the caption of its own message box.
inline constexpr const char* kProgramTitle = "Orvane Workstation";

// The password page's label and button, named so that the page can say what
// the password is asked for.
inline constexpr const char* kPasswordPrompt = "lblSecurityPassword";
inline constexpr const char* kPasswordButton = "cmdSecureClose";

class frmHtmlMessage : public DialogForm, public MessageDialog {
 public:
  frmHtmlMessage(const Platform& platform, FormRegistry& forms, const Globals& globals,
                 SessionActions& client, SecurityOptions& security, Dialog& netConfig);

  // "ShowMessage", "SecurityPassword", "ShowSecurityAlert" open a page;
  // "NetConfigPassword" opens the password page for the network settings;
  // "cmdClose" and "cmdCancel" hide.
  void ShowForm(const std::string& pID, const std::string& msgEnglish = {}, const std::string& msgID = {},
                const std::string& msgParametar = {}) override;

  void onDocumentComplete(bool topLevel, const std::string& url) override;

 protected:
  void HandleSelection() override;

 private:
  void passwordGiven(StaffAction action);

  SessionActions& client_;
  SecurityOptions& security_;
  Dialog& netConfig_;
  StaffAction action_ = StaffAction::Close;  // what the password page asks for
  bool checking_ = false;  // a typed password is being checked
};

}  // namespace ov
