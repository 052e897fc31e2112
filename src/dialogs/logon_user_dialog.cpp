/*
 * Opens the server's logon page and passes the typed id and password to the session on "cmdOK";
 * "cmdCancel" hides. Key and mouse activity restarts the advertisement timers: on the window
 * itself at any time, on the page only while a document is attached.
 */
#include "dialogs/logon_user_dialog.h"

namespace ov {

frmLogonUser::frmLogonUser(const Platform& platform, FormRegistry& forms, const Globals& globals,
                           SessionActions& client, Advertising& ads)
    : DialogForm(kLogonUserTraits, platform, forms, globals), client_(client), ads_(ads) {}

void frmLogonUser::ShowForm(const std::string& pID, const std::string&) {
  if (pID == "Logon")
    openServerPage("/ws/wsLogonCustomer.asp");
  else if (pID == "cmdClose" || pID == "cmdCancel")
    hide();
}

void frmLogonUser::HandleSelection() {
  if (!selectionValid()) return;
  if (selected() == "cmdCancel") {
    ShowForm("cmdCancel");
  } else if (selected() == "cmdOK") {
    // As typed: the server decides, the dialog stays open.
    client_.logonCustomer(clientBrowser().LogonId, clientBrowser().LogonPassword);
  }
}

void frmLogonUser::onKeyDown(int*, int) { ads_.ResetAdTimers(); }
void frmLogonUser::onMouseMove() { ads_.ResetAdTimers(); }

// Page events that arrive before a document completes are ignored, as DialogForm ignores clicks
// then.
void frmLogonUser::onPageKeyDown() {
  if (pageAttached()) ads_.ResetAdTimers();
}

void frmLogonUser::onPageMouseMove() {
  if (pageAttached()) ads_.ResetAdTimers();
}

}  // namespace ov
