#pragma once
// frmHtmlMessage: the server's message page, and the two local pages that
// stand between the customer and closing the client.
#include "app/services.h"
#include "dialogs/dialog_form.h"
#include "dialogs/security_options.h"

namespace ov {

// The program's title, the caption of its own message box.
inline constexpr const char* kProgramTitle = "Orvane Workstation";

class frmHtmlMessage : public DialogForm, public MessageDialog {
 public:
  frmHtmlMessage(const Platform& platform, FormRegistry& forms, const Globals& globals,
                 SessionActions& client, SecurityOptions& security);

  // "ShowMessage", "SecurityPassword", "ShowSecurityAlert" open a page;
  // "cmdClose" and "cmdCancel" hide.
  void ShowForm(const std::string& pID, const std::string& msgEnglish = {}, const std::string& msgID = {},
                const std::string& msgParametar = {}) override;

 protected:
  void HandleSelection() override;

 private:
  SessionActions& client_;
  SecurityOptions& security_;
  bool checking_ = false;  // a typed password is being checked
};

}  // namespace ov
