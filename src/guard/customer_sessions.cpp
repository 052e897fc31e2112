/*
 * Looks up the named account with getpwnam_r, refusing (and logging) an empty or unknown name, uid
 * 0, or a home that is not absolute or contains ".." parts; CustomerSessions records which desktop
 * sessions reported state 1.
 */
#include "guard/customer_sessions.h"

#include <pwd.h>

#include <vector>

namespace ov::guard {

std::optional<CustomerAccount> customerAccount(const std::string& name, Log& log) {
  if (name.empty()) return std::nullopt;
  passwd pw{};
  passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0 || !found) {
    log.write("customer account", "the customer account " + name + " does not exist");
    return std::nullopt;
  }
  const std::string home = pw.pw_dir ? pw.pw_dir : "";
  if (pw.pw_uid == 0) {
    log.write("customer account", "root cannot be the customer account");
    return std::nullopt;
  }
  if (home.size() < 2 || home[0] != '/' || home.find("/../") != std::string::npos ||
      home.substr(home.size() - 3) == "/..") {
    log.write("customer account", "the customer account " + name + " has no home folder of its own: " + home);
    return std::nullopt;
  }
  return CustomerAccount{name, pw.pw_uid, home};
}

bool CustomerSessions::report(const std::string& session, int wsState) {
  if (wsState == kSessionOpen) {
    opened_.insert(session);
    return false;
  }
  // Erasing makes this true once: states 1, 2, 0 give true at 0; a later 0, or one without a 1
  // before it, gives false.
  return wsState == kLocked && opened_.erase(session) > 0;
}

}  // namespace ov::guard
