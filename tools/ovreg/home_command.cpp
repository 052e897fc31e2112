/*
 * Saves the configured customer account's home folder as the home template. After a root check it
 * resolves the template folder, reads the account name from the NetConfig settings, looks the
 * account up and hands its home to HomeTemplate::save. At the first step that fails it prints an
 * error and returns 1.
 */
#include "home_command.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "config/settings.h"
#include "guard/customer_sessions.h"
#include "guard/home_template.h"
#include "platform/build_mode/build_mode.h"
#include "platform/posix/sqlite_registry.h"

namespace ov::ovreg {
namespace {

class StderrLog : public Log {
 public:
  void write(const std::string& where, const std::string& what) override {
    std::cerr << "ovreg: " << where << ": " << what << "\n";
  }
};

}  // namespace

int saveHomeTemplate() {
  if (geteuid() != 0) {
    std::cerr << "ERROR: Access is denied. Run as root.\n";
    return 1;
  }
  std::string folder = guard::HomeTemplate::kDefaultFolder;
  const char* other = std::getenv("OV_HOME_TEMPLATE");
  // The OV_HOME_TEMPLATE override applies only in a development build, and only when set to a
  // non-empty value.
  if (developmentBuild() && other && *other) folder = other;
  StderrLog log;
  SqliteRegistry registry(SqliteRegistry::directoryFromEnvironment(), log);
  Settings settings(registry, log);
  const std::string name = settings.GetConfigValue("NetConfig", "CustomerAccount", "");
  // An unset value reads as the empty default, and the message prints the exact ovreg add command
  // to set it.
  if (name.empty()) {
    std::cerr << "ERROR: No customer account is set. Set it with:\n"
                 "  ovreg add \"HKLM\\" << Settings::configPath("NetConfig")
              << "\" /v CustomerAccount /t REG_SZ /d <account> /f\n";
    return 1;
  }
  const auto account = guard::customerAccount(name, log);
  if (!account) {
    std::cerr << "ERROR: The customer account " << name << " cannot be used.\n";
    return 1;
  }
  if (!guard::HomeTemplate(folder, log).save(account->home)) {
    std::cerr << "ERROR: The home folder " << account->home << " could not be saved as the template.\n";
    return 1;
  }
  std::cout << "The home folder " << account->home << " of " << account->name << " is the template now ("
            << folder << ").\n";
  return 0;
}

}  // namespace ov::ovreg
