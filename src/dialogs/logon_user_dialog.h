#pragma once
// frmLogonUser: the customer's id and password, sent as a logon request.
#include "app/services.h"
#include "dialogs/dialog_form.h"

namespace ov {

class frmLogonUser : public DialogForm, public Dialog {
 public:
  frmLogonUser(const Platform& platform, FormRegistry& forms, const Globals& globals,
               SessionActions& client, Advertising& ads);

  // "Logon" opens the server's logon page; "cmdClose" and "cmdCancel" hide.
  void ShowForm(const std::string& pID, const std::string& argument = {}) override;
  bool isVisible() const override { return visible(); }
  void hideDialog() override { hide(); }

  // Customer activity restarts the advertisement countdown.
  void onKeyDown(int* keyCode, int shift) override;
  void onMouseMove() override;
  void onPageKeyDown() override;
  void onPageMouseMove() override;

 protected:
  void HandleSelection() override;

 private:
  SessionActions& client_;
  Advertising& ads_;
};

}  // namespace ov
