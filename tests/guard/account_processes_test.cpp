// Every process of an account ends, however it tries to get away: a new
// session, a double fork, forking while it is killed. Another account's
// processes stay. Needs root (the processes run as other users).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "guard/account_processes.h"

namespace ov::guard {
namespace {

constexpr uid_t kCustomer = 61011;
constexpr uid_t kOther = 61012;
constexpr uid_t kSubordinate = 170003;  // in a user namespace of the customer's
// The slice test ends every process of its account too: an account of its
// own, so that the tests may run side by side.
constexpr uid_t kSliceCustomer = 61013;

// Whether a child ended by SIGKILL within a few seconds.
bool killedSoon(pid_t child) {
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    usleep(10000);
  }
  return false;
}

class NoLog : public Log {
 public:
  void write(const std::string&, const std::string&) override {}
};

// A child that becomes `uid` and runs the shell script. Its output goes
// nowhere: a child left over must not keep the test runner reading.
pid_t runAs(uid_t uid, const char* script) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
    execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int processesOf(uid_t uid, NoLog& log) {
  AccountProcesses account(uid, log);
  int n = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid > 0 && account.owns(pid)) ++n;
  }
  closedir(proc);
  return n;
}

// The children and whatever they started end with the test, whichever way
// it ends.
struct Children : std::vector<pid_t> {
  using std::vector<pid_t>::vector;
  ~Children() {
    NoLog log;
    AccountProcesses(kCustomer, log, "/sys/fs/cgroup", {{170000, 65536}}).endAll();
    for (pid_t c : *this) kill(c, SIGKILL);
    for (pid_t c : *this) waitpid(c, nullptr, 0);
  }
};

TEST(AccountProcesses, EveryProcessOfTheAccountEndsAndNoOtherOne) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  NoLog log;
  Children children{
      runAs(kCustomer, "setsid sh -c 'while :; do sleep 0.1; done' & sleep 1000"),
      runAs(kCustomer, "(sh -c 'trap \"\" TERM HUP; sleep 1000' &) ; sleep 1000"),
      // Forks every 10 ms; each child lives on.
      runAs(kCustomer, "while :; do sleep 1000 & sleep 0.01; done"),
      runAs(kOther, "exec sleep 1000"),
      runAs(kSubordinate, "exec sleep 1000"),
  };
  // Until the forking loop has made a few children.
  for (int i = 0; i < 200 && processesOf(kCustomer, log) < 10; ++i) usleep(10000);
  ASSERT_GE(processesOf(kCustomer, log), 10);

  const KillResult r = AccountProcesses(kCustomer, log, "/sys/fs/cgroup", {{170000, 65536}}).endAll();
  EXPECT_TRUE(r.allGone);
  EXPECT_GE(r.killed, 10);
  EXPECT_EQ(processesOf(kCustomer, log), 0);
  EXPECT_GE(processesOf(kOther, log), 1);
  EXPECT_EQ(kill(children[3], 0), 0) << "another account's process was ended";
  EXPECT_TRUE(killedSoon(children[4])) << "a process of a subordinate id was left";
}

TEST(AccountProcesses, SubordinateIdsAreTheAccountsOwnLinesOnly) {
  char name[] = "/tmp/ov-subuid-XXXXXX";
  const int fd = mkstemp(name);
  const std::string text = "other:100000:65536\ncafe:165536:65536\n61011:300000:10\nbroken:x:y\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const auto ranges = subordinateUids(name, "cafe", 61011);
  unlink(name);
  ASSERT_EQ(ranges.size(), 2u);
  NoLog log;
  AccountProcesses account(61011, log, "/sys/fs/cgroup", ranges);
  EXPECT_TRUE(account.isAccounts(165536));
  EXPECT_TRUE(account.isAccounts(300009));
  EXPECT_FALSE(account.isAccounts(300010));
  EXPECT_FALSE(account.isAccounts(100000));
  EXPECT_FALSE(account.isAccounts(0));
}

TEST(AccountProcesses, RootsProcessesAreNeverEnded) {
  NoLog log;
  const KillResult r = AccountProcesses(0, log).endAll();
  EXPECT_FALSE(r.allGone);
  EXPECT_EQ(r.killed, 0);
}

// Where systemd runs, the user's slice is frozen and every process listed in
// it or in a cgroup below it is killed (a kernel without cgroup.kill).
TEST(AccountProcesses, TheUsersSliceIsFrozenAndEmptiedWhereSystemdKeepsIt) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/ov-cgroup-test-XXXXXX";
  const std::string root = mkdtemp(pattern);
  const std::string slice = root + "/user.slice/user-" + std::to_string(kSliceCustomer) + ".slice";
  fs::create_directories(slice + "/session-3.scope");
  const pid_t inScope = fork();
  if (inScope == 0) {
    execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::ofstream(slice + "/cgroup.procs") << "";
  std::ofstream(slice + "/session-3.scope/cgroup.procs") << inScope << "\n";
  std::ofstream(slice + "/cgroup.freeze") << "0";
  NoLog log;
  AccountProcesses(kSliceCustomer, log, root).endAll();
  int status = 0;
  ASSERT_EQ(waitpid(inScope, &status, 0), inScope);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  std::ifstream freeze(slice + "/cgroup.freeze");
  std::string last;
  freeze >> last;
  EXPECT_EQ(last, "0") << "the slice stays frozen";
  fs::remove_all(root);
}

}  // namespace
}  // namespace ov::guard
