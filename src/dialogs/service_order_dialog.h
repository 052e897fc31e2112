#pragma once
// frmServiceOrder: the server's list of services; the chosen one is ordered.
#include "app/services.h"
#include "dialogs/dialog_form.h"

namespace ov {

class frmServiceOrder : public DialogForm, public Dialog {
 public:
  frmServiceOrder(const Platform& platform, FormRegistry& forms, const Globals& globals,
                  SessionActions& client, MessageDialog& messages);

  // "MakeOrder" opens the page; "cmdClose" hides; the argument is ignored.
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
