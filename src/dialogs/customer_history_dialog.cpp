/*
 * Opens the server's history page for one customer, with the customer id percent-encoded into the
 * query, and hides on "cmdClose"; a page click reaches ShowForm only when it is a valid
 * "cmdClose".
 */
#include "dialogs/customer_history_dialog.h"

#include "app/url.h"

namespace ov {

frmCustomerHistory::frmCustomerHistory(const Platform& platform, FormRegistry& forms,
                                       const Globals& globals)
    : DialogForm(kCustomerHistoryTraits, platform, forms, globals) {}

void frmCustomerHistory::ShowForm(const std::string& pID, const std::string& currentCustomer) {
  if (pID == "ShowHistory")
    openServerPage("/ws/WSCustomerHistory.asp?customer=" + urlEncodeQueryValue(currentCustomer));
  else if (pID == "cmdClose")
    hide();
}

void frmCustomerHistory::HandleSelection() {
  if (selectionValid() && selected() == "cmdClose") ShowForm("cmdClose");
}

}  // namespace ov
