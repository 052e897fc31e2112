#pragma once
// Ends every process of one account: the session's, the user manager's and
// its units, and whatever left the session on its own (setsid, double
// forks). Where systemd keeps the user's processes in a cgroup, that cgroup
// is killed as a whole first; then /proc is searched by user id, again and
// again, until no process of the account is left, so that a process that
// forks while it is being killed is caught too. Every signal goes through a
// pidfd, checked after it was opened, so that a number given out again to
// another program's process is never hit.
#include <sys/types.h>

#include <string>

#include "platform/ports/log.h"

namespace ov::guard {

struct KillResult {
  int killed = 0;      // signals sent
  int rounds = 0;      // searches of /proc
  bool allGone = false;
};

class AccountProcesses {
 public:
  static constexpr int kGiveUpMs = 10000;

  // cgroupRoot: where the unified cgroup hierarchy is mounted.
  AccountProcesses(uid_t uid, Log& log, std::string cgroupRoot = "/sys/fs/cgroup");

  KillResult endAll();
  // Whether a process is of the account: any of its user ids is the
  // account's (a set-user-id program the customer started counts too).
  bool owns(pid_t pid) const;

 private:
  bool killCgroup();
  int killRound();

  uid_t uid_;
  Log& log_;
  std::string cgroupRoot_;
};

}  // namespace ov::guard
