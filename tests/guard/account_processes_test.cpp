// Every process of an account ends, however it tries to get away: a new
// session, a double fork, forking while it is killed. Another account's
// processes stay. Needs root (the processes run as other users).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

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

class NoLog : public Log {
 public:
  void write(const std::string&, const std::string&) override {}
};

// A child that becomes `uid` and runs the shell script.
pid_t runAs(uid_t uid, const char* script) {
  const pid_t pid = fork();
  if (pid == 0) {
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

TEST(AccountProcesses, EveryProcessOfTheAccountEndsAndNoOtherOne) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  NoLog log;
  std::vector<pid_t> children{
      runAs(kCustomer, "setsid sh -c 'while :; do sleep 0.1; done' & sleep 1000"),
      runAs(kCustomer, "(sh -c 'trap \"\" TERM HUP; sleep 1000' &) ; sleep 1000"),
      // Forks every 10 ms; each child lives on.
      runAs(kCustomer, "while :; do sleep 1000 & sleep 0.01; done"),
      runAs(kOther, "exec sleep 1000"),
  };
  // Until the forking loop has made a few children.
  for (int i = 0; i < 200 && processesOf(kCustomer, log) < 10; ++i) usleep(10000);
  ASSERT_GE(processesOf(kCustomer, log), 10);

  const KillResult r = AccountProcesses(kCustomer, log).endAll();
  EXPECT_TRUE(r.allGone);
  EXPECT_GE(r.killed, 10);
  EXPECT_EQ(processesOf(kCustomer, log), 0);
  EXPECT_GE(processesOf(kOther, log), 1);
  EXPECT_EQ(kill(children[3], 0), 0) << "another account's process was ended";

  kill(children[3], SIGKILL);
  for (pid_t c : children) waitpid(c, nullptr, 0);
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
  const std::string slice = root + "/user.slice/user-" + std::to_string(kCustomer) + ".slice";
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
  AccountProcesses(kCustomer, log, root).endAll();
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
