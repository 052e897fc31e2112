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
#include <utility>
#include <vector>

#include "platform/ports/log.h"

namespace ov::guard {

// First user id and count: the account's subordinate ids (/etc/subuid),
// which its user namespaces may run processes as.
using UidRange = std::pair<uid_t, uid_t>;

struct KillResult {
  int killed = 0;      // signals sent
  int rounds = 0;      // searches of /proc
  bool allGone = false;
};

class AccountProcesses {
 public:
  static constexpr int kGiveUpMs = 10000;

  // cgroupRoot: where the unified cgroup hierarchy is mounted.
  AccountProcesses(uid_t uid, Log& log, std::string cgroupRoot = "/sys/fs/cgroup",
                   std::vector<UidRange> subordinate = {});

  KillResult endAll();
  // Whether a process is of the account: any of its user ids is the
  // account's (a set-user-id program the customer started counts too).
  bool owns(pid_t pid) const;
  bool isAccounts(uid_t id) const;

 private:
  bool killCgroup();
  int killRound();

  uid_t uid_;
  Log& log_;
  std::string cgroupRoot_;
  std::vector<UidRange> subordinate_;
};

// The ranges of /etc/subuid (or a file like it) given to the account.
std::vector<UidRange> subordinateUids(const std::string& file, const std::string& name, uid_t uid);

}  // namespace ov::guard
