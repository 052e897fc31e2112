/*
 * Maps each FormKind to the form name it carries, which is frm followed by the kind's name.
 */
#include "platform/ports/ui.h"

namespace ov {

const char* formName(FormKind kind) {
  switch (kind) {
    case FormKind::Logon: return "frmLogon";
    case FormKind::LogonUser: return "frmLogonUser";
    case FormKind::ChangePassword: return "frmChangePassword";
    case FormKind::HtmlMessage: return "frmHtmlMessage";
    case FormKind::CustomerHistory: return "frmCustomerHistory";
    case FormKind::ServiceOrder: return "frmServiceOrder";
    case FormKind::TimeoutMessage: return "frmTimeoutMessage";
    case FormKind::Advertisement: return "frmAdvertisement";
    case FormKind::NetConfig: return "frmNetConfig";
  }
  // A value outside the enum gets an empty name.
  return "";
}

}  // namespace ov
