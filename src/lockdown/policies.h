#pragma once
// The desktop policies of the logon profile: written as restriction values
// into the current user's registry, then the shell is restarted so that they
// take effect. The default policy removes them again.
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "lockdown/desktop_rules.h"
#include "lockdown/logon_profile.h"
#include "lockdown/process_control.h"
#include "lockdown/url_filter.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/log.h"
#include "platform/ports/processes.h"
#include "platform/ports/registry.h"
#include "platform/ports/system_info.h"
#include "session/desktop.h"
#include "session/session_record.h"

namespace ov {

inline constexpr const char* kPoliciesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";
inline constexpr const char* kExplorerRestrictionsKey =
    "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions\\";

// The key a policy of this category is written under (below HKCU).
std::string PolicyKey(const std::string& category);
// Writes one policy as a REG_DWORD, creating its key when the write fails.
void SetPolicy(Settings& settings, const std::string& category, const std::string& valueName,
               std::int32_t value);
// Deletes the restriction keys of the default policy, ignoring failures.
void RemovePolicies(Registry& registry, Log& log);

class Policies {
 public:
  Policies(Settings& settings, Registry& registry, ProcessControl& control, Processes& processes,
           SystemInfo& system, EventLoop& loop, LogonProfile& profile, SessionRecord& session,
           UrlFilter& urlFilter, Desktop& desktop, DesktopRules& rules, Log& log)
      : settings_(settings), registry_(registry), control_(control), processes_(processes),
        system_(system), loop_(loop), profile_(profile), session_(session), urlFilter_(urlFilter),
        desktop_(desktop), rules_(rules), log_(log) {}

  // Writes the profile's policies and restarts the shell. Stops at the first
  // policy it cannot read; the shell is then not restarted.
  void ReadPolicies();
  // Restarts the shell, watches the browser windows anew, re-checks the
  // Start button and brings the desktop policies into force.
  void ApplyPolicy();
  // Removes the restriction keys, restarts the shell and undoes every
  // effect: desktop policies, the browsers' disallowed URLs.
  void ApplyDefaultPolicy();

 private:
  // Ends the shell; returns its path (or its bare name when it was not found).
  std::string killShell();

  Settings& settings_;
  Registry& registry_;
  ProcessControl& control_;
  Processes& processes_;
  SystemInfo& system_;
  EventLoop& loop_;
  LogonProfile& profile_;
  SessionRecord& session_;
  UrlFilter& urlFilter_;
  Desktop& desktop_;
  DesktopRules& rules_;
  Log& log_;
};

}  // namespace ov
