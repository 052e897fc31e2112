/*
 * Resets a customer account at the end of a session, in a fixed order. Logind ends the session,
 * then AccountProcesses ends every process of the account's uid and of its subordinate uids from
 * /etc/subuid. After that the crontab goes, afterKill runs, lingering is switched off, and last
 * the home is restored from the template. The report records whether the processes were gone,
 * whether the home was restored, and how long each phase took.
 */
#include "guard/session_reset.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "guard/account_processes.h"
#include "guard/home_template.h"

namespace ov::guard {
namespace {

// Uses the steady clock, so changes to the wall clock do not skew the durations.
long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

SessionReset::SessionReset(Logind& logind, Log& log, ResetSettings settings)
    : logind_(logind), log_(log), settings_(std::move(settings)) {}

ResetReport SessionReset::run(const std::string& session, const CustomerAccount& account,
                              const std::function<void()>& afterKill) {
  ResetReport report;
  auto start = std::chrono::steady_clock::now();
  logind_.terminateSession(session);
  const KillResult killed = AccountProcesses(account.uid, log_, settings_.cgroupRoot,
                                            subordinateUids("/etc/subuid", account.name, account.uid))
                                .endAll();
  removeCrontab(account);
  report.processesGone = killed.allGone;
  report.killMs = msSince(start);
  log_.write("session end", "ended " + std::to_string(killed.killed) + " processes of " + account.name + " in " +
                                std::to_string(killed.rounds) + " rounds, " + std::to_string(report.killMs) + " ms" +
                                (killed.allGone ? "" : "; SOME ARE STILL RUNNING"));
  if (afterKill) afterKill();
  disableLinger(account);

  start = std::chrono::steady_clock::now();
  HomeTemplate home(settings_.homeTemplate, log_);
  // Without a template the home is left alone and homeRestored stays false.
  if (!home.exists()) {
    log_.write("session end", "no home template in " + settings_.homeTemplate + ": the home of " + account.name +
                                  " is kept as the customer left it (save one with: ovreg home save)");
    return report;
  }
  if (!killed.allGone) {
    // A process still running could race the restore; the next end tries again.
    log_.write("session end", "the home of " + account.name + " is not restored while its processes run");
    return report;
  }
  // Reached only when the template exists and AccountProcesses found no process still running.
  const MirrorResult r = home.restore(account.home);
  report.homeRestored = r.ok();
  report.restoreMs = msSince(start);
  log_.write("session end", std::string(r.ok() ? "restored" : "COULD NOT FULLY RESTORE") + " the home " +
                                account.home + " from the template: " + std::to_string(r.copied) + " copied, " +
                                std::to_string(r.removed) + " removed, " + std::to_string(r.failed) + " failed, " +
                                std::to_string(report.restoreMs) + " ms");
  return report;
}

// A crontab lives outside the home: a job left there would run as the
// next customer's account.
void SessionReset::removeCrontab(const CustomerAccount& account) {
  // A name that contains '/' or equals "." or ".." would point outside the crontab folder, so
  // nothing is removed for it.
  if (account.name.find('/') != std::string::npos || account.name == "." || account.name == "..") return;
  const std::string file = settings_.crontabFolder + "/" + account.name;
  // A failed unlink, a missing crontab included, is not logged.
  if (unlink(file.c_str()) == 0) log_.write("session end", "removed the crontab of " + account.name);
}

void SessionReset::disableLinger(const CustomerAccount& account) {
  logind_.disableLinger(account.uid);
  // Logind is told in every case; only the flag-file path depends on the name check.
  if (account.name.find('/') != std::string::npos || account.name == "." || account.name == "..") return;
  const std::string flag = settings_.lingerFolder + "/" + account.name;
  // A missing flag file (ENOENT) means the account was not lingering, so it is not logged.
  if (unlink(flag.c_str()) == 0)
    log_.write("session end", "lingering switched off for " + account.name);
  else if (errno != ENOENT)
    log_.write("session end", "cannot remove " + flag + ": " + std::strerror(errno));
}

}  // namespace ov::guard
