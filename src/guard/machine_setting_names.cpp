/*
 * Answers two yes-or-no questions about a section and name by comparing folded names against fixed
 * lists. Any section but NetConfig is refused, and the staff-password list is the writable list
 * without left.
 */
#include "guard/machine_setting_names.h"

#include "platform/ports/registry_path.h"

namespace ov::guard {
namespace {

// Both sides go through regpath::fold, so two names that fold alike count as equal.
bool equalsFolded(const std::string& a, const char* b) { return regpath::fold(a) == regpath::fold(b); }

}  // namespace

bool clientMayWrite(const std::string& section, const std::string& name) {
  if (!equalsFolded(section, "NetConfig")) return false;
  for (const char* allowed : {"left", "Server", "Port", "HttpPort", "WorkstationName"})
    if (equalsFolded(name, allowed)) return true;
  return false;
}

bool needsStaffPassword(const std::string& section, const std::string& name) {
  if (!equalsFolded(section, "NetConfig")) return false;
  for (const char* network : {"Server", "Port", "HttpPort", "WorkstationName"})
    if (equalsFolded(name, network)) return true;
  return false;
}

}  // namespace ov::guard
