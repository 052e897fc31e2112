#pragma once
// frmCustomerHistory: the server's history page for the current customer.
#include "app/services.h"
#include "dialogs/dialog_form.h"

namespace ov {

class frmCustomerHistory : public DialogForm, public Dialog {
 public:
  frmCustomerHistory(const Platform& platform, FormRegistry& forms, const Globals& globals);

  // "ShowHistory" with the customer id opens the page; "cmdClose" hides.
  void ShowForm(const std::string& pID, const std::string& currentCustomer = {}) override;
  bool isVisible() const override { return visible(); }
  void hideDialog() override { hide(); }

 protected:
  void HandleSelection() override;
};

}  // namespace ov
