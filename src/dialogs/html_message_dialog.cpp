/*
 * Shows the server's message page or one of two local pages from the program folder, and turns
 * clicks on them into hiding, a password check or closing the client. ShowForm sets action_ before
 * opening the password page, onDocumentComplete relabels that page for the network settings,
 * HandleSelection hands the typed password to the guard, and passwordGiven acts on a right answer.
 */
#include "dialogs/html_message_dialog.h"

#include "app/url.h"

namespace ov {

frmHtmlMessage::frmHtmlMessage(const Platform& platform, FormRegistry& forms, const Globals& globals,
                               SessionActions& client, SecurityOptions& security, Dialog& netConfig)
    : DialogForm(kHtmlMessageTraits, platform, forms, globals),
      client_(client),
      security_(security),
      netConfig_(netConfig) {}

void frmHtmlMessage::ShowForm(const std::string& pID, const std::string& msgEnglish,
                              const std::string& msgID, const std::string& msgParametar) {
  if (pID == "cmdClose" || pID == "cmdCancel") {
    hide();
  } else if (pID == "ShowMessage") {
    openServerPage("/ws/wsMessage.asp?msgID=" + urlEncodeQueryValue(msgID) +
                   "&Message=" + urlEncodeQueryValue(msgEnglish) +
                   "&msgParametar=" + urlEncodeQueryValue(msgParametar));
  } else if (pID == "SecurityPassword" || pID == "NetConfigPassword") {
    // Set before the page opens, so that onDocumentComplete, which runs once the page has loaded,
    // finds the action to relabel for.
    action_ = pID == "SecurityPassword" ? StaffAction::Close : StaffAction::NetworkSettings;
    openPage(platform().system.programFolder() + "/wsPassword.htm");
  } else if (pID == "ShowSecurityAlert") {
    openPage(platform().system.programFolder() + "/wsSecurityOptions.htm");
  }
}

// The same password page serves both actions; it says which one it is for.
void frmHtmlMessage::onDocumentComplete(bool topLevel, const std::string& url) {
  // The base runs first, so the page counts as attached before its labels change.
  DialogForm::onDocumentComplete(topLevel, url);
  const std::string page = "/wsPassword.htm";
  // A suffix test: any URL ending in "/wsPassword.htm" matches, and a URL shorter than those 15
  // characters never does.
  const bool passwordPage = url.size() >= page.size() && url.compare(url.size() - page.size(), page.size(), page) == 0;
  if (!topLevel || !passwordPage || action_ != StaffAction::NetworkSettings) return;
  view().setElementText(kPasswordPrompt, "Enter the security password to change the network settings:");
  view().setElementText(kPasswordButton, "Continue");
}

void frmHtmlMessage::HandleSelection() {
  if (!selectionValid()) return;
  const std::string& command = selected();
  if (command == "cmdCancel" || command == "cmdOK") {
    ShowForm("cmdCancel");
  } else if (command == "cmdSecureClose") {
    // One check at a time: clicks meanwhile are not queued up.
    if (checking_) return;
    checking_ = true;
    // Copied at the click, so the answer applies to the action the page was shown for even if
    // ShowForm changes action_ before the guard replies.
    const StaffAction action = action_;
    security_.checkPassword(clientBrowser().sPassword, action, [this, action](bool right) {
      // Cleared before acting on the answer, so that after a wrong password the customer can try
      // again at once.
      checking_ = false;
      if (right)
        passwordGiven(action);
      else
        platform().ui.messageBox("Wrong password", kProgramTitle);
    });
  } else if (command == "cmdSecurityOptions") {
    // The café left the workstation unsecured; a guarded PC still asks staff
    // for the password, so that a customer cannot end the client.
    if (security_.guarded())
      ShowForm("SecurityPassword");
    else
      client_.CloseClient();
  }
}

void frmHtmlMessage::passwordGiven(StaffAction action) {
  if (action == StaffAction::Close) {
    client_.CloseClient();
    return;
  }
  hide();
  netConfig_.ShowForm("");
}

}  // namespace ov
