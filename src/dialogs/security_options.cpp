/*
 * Stores the security options the server sends and hands password checks on to the guard service.
 */
#include "dialogs/security_options.h"

namespace ov {

SecurityOptions::SecurityOptions(Globals& globals, Guard& guard, Log& log)
    : globals_(globals), guard_(guard), log_(log) {}

void SecurityOptions::SaveSecurityOptions(std::int16_t secure, const std::string& password) {
  // Set before anything is saved, so the program follows the new flag even when saving fails; both
  // saves are tried, and each failure is logged on its own.
  globals_.SecureWorkstation = secure;
  if (!guard_.saveMachineValue("NetConfig", "left", std::to_string(secure)))
    log_.write("SaveSecurityOptions", "the secure-workstation flag was not saved");
  if (!guard_.setSecurityPassword(password))
    log_.write("SaveSecurityOptions", "the new security password was not stored; the earlier one stays");
}

void SecurityOptions::checkPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done) {
  guard_.checkSecurityPassword(typed, action, std::move(done));
}

}  // namespace ov
