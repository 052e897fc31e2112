/*
 * Gives each form kind its starting page policy, with fields in the order clickDefault,
 * contextMenu, forwardActivity. NetConfig and any value outside the enum get the struct's
 * defaults.
 */
#include "platform/page/page_policy.h"

namespace ov {

PagePolicy defaultPolicy(FormKind kind) {
  switch (kind) {
    case FormKind::Logon: return {true, false, false};
    // LogonUser and Advertisement alone forward key presses and mouse moves from the start.
    case FormKind::LogonUser: return {true, false, true};
    case FormKind::ChangePassword: return {false, false, false};
    case FormKind::HtmlMessage: return {false, false, false};
    case FormKind::CustomerHistory: return {true, true, false};
    case FormKind::ServiceOrder: return {true, false, false};
    case FormKind::TimeoutMessage: return {false, false, false};
    case FormKind::Advertisement: return {true, false, true};
    case FormKind::NetConfig: return {};
  }
  return {};
}

}  // namespace ov
