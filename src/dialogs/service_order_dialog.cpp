/*
 * Opens the server's service list. On "cmdServiceOrder" it shows a confirmation, sends an order
 * built from the last click's fields and hides; "cmdClose" and "cmdServiceCancel" only hide.
 */
#include "dialogs/service_order_dialog.h"

namespace ov {

frmServiceOrder::frmServiceOrder(const Platform& platform, FormRegistry& forms, const Globals& globals,
                                 SessionActions& client, MessageDialog& messages)
    : DialogForm(kServiceOrderTraits, platform, forms, globals), client_(client), messages_(messages) {}

void frmServiceOrder::ShowForm(const std::string& pID, const std::string&) {
  if (pID == "MakeOrder")
    openServerPage("/ws/WSService.asp");
  else if (pID == "cmdClose")
    hide();
}

void frmServiceOrder::HandleSelection() {
  if (!selectionValid()) return;
  if (selected() == "cmdClose" || selected() == "cmdServiceCancel") {
    ShowForm("cmdClose");
  } else if (selected() == "cmdServiceOrder") {
    // The confirmation comes first, whatever happens to the request.
    messages_.ShowForm("ShowMessage", "Order request proceed to the employee", "501", "");
    const ovClientBrowser& b = clientBrowser();
    // A field that this click's page did not carry keeps the value from an earlier click, because
    // ovClientBrowser keeps each field until a click overwrites it.
    client_.OrderRequest(b.ServiceType, b.ServiceID, b.ServiceDescription, b.ServiceUnit, b.ServiceTax,
                         b.ServiceQuantity, b.ServiceRate);
    // Only this dialog hides; the confirmation is a separate dialog and stays open.
    ShowForm("cmdClose");
  }
}

}  // namespace ov
