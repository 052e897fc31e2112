#pragma once
// What the guard does to the customer account at the end of a customer's
// session, after it covered the display: ends the desktop session through
// logind, ends every process of the account, makes the home folder equal to
// the template, and keeps the account from lingering. The display manager
// then logs the account in afresh.
#include <functional>
#include <string>

#include "guard/customer_sessions.h"
#include "guard/logind.h"
#include "platform/ports/log.h"

namespace ov::guard {

struct ResetSettings {
  std::string homeTemplate;   // the template's folder (root's)
  std::string lingerFolder;   // logind's flag files, one per lingering user
  std::string cgroupRoot = "/sys/fs/cgroup";
  std::string crontabFolder = "/var/spool/cron/crontabs";
};

struct ResetReport {
  bool processesGone = false;
  bool homeRestored = false;  // false too when there is no template
  long long killMs = 0;
  long long restoreMs = 0;
};

class SessionReset {
 public:
  SessionReset(Logind& logind, Log& log, ResetSettings settings);

  // afterKill runs once the account's processes are gone, before the home.
  ResetReport run(const std::string& session, const CustomerAccount& account, const std::function<void()>& afterKill);
  // Lingering off: through logind, and its flag file removed.
  void disableLinger(const CustomerAccount& account);
  void removeCrontab(const CustomerAccount& account);

 private:
  Logind& logind_;
  Log& log_;
  ResetSettings settings_;
};

}  // namespace ov::guard
