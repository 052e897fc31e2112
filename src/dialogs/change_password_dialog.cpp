/*
 * Drives the change-password page. ShowForm opens the server's page or hides the window, and
 * HandleSelection reacts to the clicked button.
 */
#include "dialogs/change_password_dialog.h"

namespace ov {

frmChangePassword::frmChangePassword(const Platform& platform, FormRegistry& forms,
                                     const Globals& globals, SessionActions& client,
                                     MessageDialog& messages)
    : DialogForm(kChangePasswordTraits, platform, forms, globals), client_(client), messages_(messages) {}

void frmChangePassword::ShowForm(const std::string& pID, const std::string&) {
  if (pID == "ChangePassword")
    openServerPage("/ws/wsChangePassword.asp");
  else if (pID == "cmdClose" || pID == "cmdCancel")
    hide();
}

void frmChangePassword::HandleSelection() {
  if (!selectionValid()) return;
  if (selected() == "cmdCancel") {
    ShowForm("cmdCancel");
  } else if (selected() == "cmdOK") {
    const ovClientBrowser& b = clientBrowser();
    // Mismatched entries show message 1006 and leave the dialog open; matching ones go to the
    // session and the dialog hides. Two empty entries match and are sent.
    if (b.NewPassword != b.VerifyPassword) {
      messages_.ShowForm("ShowMessage", "Verify password does not match with the new password!", "1006", "");
      return;
    }
    client_.ChangePassword(b.NewPassword);
    ShowForm("cmdClose");
  }
}

}  // namespace ov
