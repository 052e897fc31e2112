/*
 * Writes the profile's policy values under HKCU, mirrors them into DesktopRules, and restarts the
 * shell so that they apply. ReadPolicies() walks the Policies list of the logon profile and ends
 * in ApplyPolicy(). ApplyDefaultPolicy() instead deletes the fixed keys and clears every effect.
 * Both kill the shell by name, and they start it again themselves only on systems that are not NT.
 */
#include "lockdown/policies.h"

#include <array>

#include "app/convert.h"
#include "app/platform_helpers.h"
#include "lockdown/path_names.h"

namespace ov {
namespace {

constexpr std::array<const char*, 6> kDefaultPolicyKeys = {
    "Software\\Microsoft\\windows\\currentVersion\\Policies\\Network",
    "Software\\Microsoft\\windows\\currentVersion\\Policies\\System",
    "Software\\Microsoft\\windows\\currentVersion\\Policies\\ActiveDesktop",
    "Software\\Microsoft\\windows\\currentVersion\\Policies\\Explorer",
    "Software\\Microsoft\\windows\\currentVersion\\Policies\\Uninstall",
    "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions",
};

constexpr int kShellStartRetries = 5;

}  // namespace

std::string PolicyKey(const std::string& category) {
  // The category compares without regard to case, so InternetExplorer in any casing maps to the
  // browser restrictions key. Any other category is appended to the Policies key as written.
  if (toLowerAscii(category) == "internetexplorer") return kExplorerRestrictionsKey;
  return std::string(kPoliciesKey) + category;
}

void SetPolicy(Settings& settings, const std::string& category, const std::string& valueName,
               std::int32_t value) {
  const std::string key = PolicyKey(category);
  // When the first write succeeds, no key is created. Otherwise the key is created and the write
  // is tried once more; a second failure is not reported.
  if (settings.WriteRegistryValue(RegRoot::CurrentUser, key, valueName, value)) return;
  if (settings.CreateRegistryKey(RegRoot::CurrentUser, key, "4"))
    settings.WriteRegistryValue(RegRoot::CurrentUser, key, valueName, value);
}

void RemovePolicies(Registry& registry, Log& log) {
  for (const char* key : kDefaultPolicyKeys) {
    RegStatus st = registry.deleteKey(RegRoot::CurrentUser, key);
    if (st != RegStatus::Ok && st != RegStatus::NotFound)
      log.write("policies", std::string("cannot remove ") + key + ": " + toString(st));
  }
}

void Policies::ReadPolicies() {
  // Reset first, so a profile without NoStartButton leaves HideSB at 0.
  session_.HideSB = 0;
  pugi::xml_node policies = profile_.firstElement("Policies");
  if (!policies) {
    log_.write("policies", "the logon profile has no Policies");
    return;
  }
  for (pugi::xml_node policy : LogonProfile::childNodes(policies)) {
    auto parts = LogonProfile::childNodes(policy);
    // Policies written before this one stay in the registry and in the rules; ApplyPolicy() is not
    // reached.
    if (parts.size() < 3) {
      log_.write("policies", "a policy has fewer than three parts; the rest is not applied");
      return;
    }
    const std::string category = LogonProfile::text(parts[0]);
    const std::string valueName = LogonProfile::text(parts[1]);
    const std::string valueText = LogonProfile::text(parts[2]);
    auto value = toInt32(valueText);
    if (!value) {
      log_.write("policies", "policy " + valueName + " has a value that is not a number: " + valueText +
                                 "; the rest is not applied");
      return;
    }
    // NoStartButton goes only to the session record: it is neither written to the registry nor
    // given to the rules.
    if (valueName == "NoStartButton") {
      session_.HideSB = *value;
    } else {
      SetPolicy(settings_, category, valueName, *value);
      rules_.set(valueName, *value);
    }
  }
  ApplyPolicy();
}

std::string Policies::killShell() {
  std::string shell = "explorer.exe";
  ProcessId pid = control_.FindProcessIdByName(shell);
  if (pid != 0) control_.KillProcess(pid, 0);
  return shell;
}

void Policies::ApplyPolicy() {
  std::string shell = killShell();
  if (!IsWindowsNT(system_)) {
    // The 9x family does not restart its shell by itself.
    ProcessId started = processes_.start(shell, ShowStyle::Normal);
    // At most six starts in all: one, then up to five retries, with pending events handled between
    // them.
    for (int retry = 0; started == 0 && retry < kShellStartRetries; ++retry) {
      loop_.processEvents();
      started = processes_.start(shell, ShowStyle::Normal);
    }
    if (started == 0) log_.write("policies", "cannot start the shell " + shell);
  }
  loop_.processEvents();
  urlFilter_.CreateIECollection();
  loop_.processEvents();
  desktop_.HideStartButton();
  rules_.apply();
}

void Policies::ApplyDefaultPolicy() {
  RemovePolicies(registry_, log_);
  std::string shell = killShell();
  if (!IsWindowsNT(system_) && processes_.start(shell, ShowStyle::Normal) == 0)
    log_.write("policies", "cannot start the shell " + shell);
  loop_.processEvents();
  urlFilter_.CreateIECollection();
  // clear() must come before apply(), which copies the written values. Together they unblock
  // shutdown and show the hidden desktop windows again.
  rules_.clear();
  rules_.apply();
  urlFilter_.withdraw();
}

}  // namespace ov
