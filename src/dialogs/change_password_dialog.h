#pragma once
// frmChangePassword: the new password typed twice, sent when both agree.
#include "app/services.h"
#include "dialogs/dialog_form.h"

namespace ov {

class frmChangePassword : public DialogForm, public Dialog {
 public:
  frmChangePassword(const Platform& platform, FormRegistry& forms, const Globals& globals,
                    SessionActions& client, MessageDialog& messages);

  // "ChangePassword" opens the server's page; "cmdClose" and "cmdCancel" hide.
  void ShowForm(const std::string& pID, const std::string& argument = {}) override;
  bool isVisible() const override { return visible(); }
  void hideDialog() override { hide(); }

 protected:
  void HandleSelection() override;

 private:
  SessionActions& client_;
  MessageDialog& messages_;
};

}  // namespace ov
