#include "dialogs/html_message_dialog.h"

#include "app/url.h"

namespace ov {

frmHtmlMessage::frmHtmlMessage(const Platform& platform, FormRegistry& forms, const Globals& globals,
                               SessionActions& client, SecurityOptions& security)
    : DialogForm(kHtmlMessageTraits, platform, forms, globals), client_(client), security_(security) {}

void frmHtmlMessage::ShowForm(const std::string& pID, const std::string& msgEnglish,
                              const std::string& msgID, const std::string& msgParametar) {
  if (pID == "cmdClose" || pID == "cmdCancel") {
    hide();
  } else if (pID == "ShowMessage") {
    openServerPage("/ws/wsMessage.asp?msgID=" + urlEncodeQueryValue(msgID) +
                   "&Message=" + urlEncodeQueryValue(msgEnglish) +
                   "&msgParametar=" + urlEncodeQueryValue(msgParametar));
  } else if (pID == "SecurityPassword") {
    openPage(platform().system.programFolder() + "/wsPassword.htm");
  } else if (pID == "ShowSecurityAlert") {
    openPage(platform().system.programFolder() + "/wsSecurityOptions.htm");
  }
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
    security_.checkPassword(clientBrowser().sPassword, [this](bool right) {
      checking_ = false;
      if (right)
        client_.CloseClient();
      else
        platform().ui.messageBox("Wrong password", kProgramTitle);
    });
  } else if (command == "cmdSecurityOptions") {
    client_.CloseClient();
  }
}

}  // namespace ov
