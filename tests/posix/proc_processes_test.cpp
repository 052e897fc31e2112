#include "platform/posix/proc_processes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ov {
namespace {

namespace fs = std::filesystem;

class ProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("ov-proc-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A program (a shell script) whose file name holds blanks and shell characters.
  std::string script(const std::string& name, const std::string& body) {
    auto path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  static bool exists(ProcessId pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0; }
  static const ProcessEntry* find(const std::vector<ProcessEntry>& list, ProcessId pid) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.pid == pid; });
    return it == list.end() ? nullptr : &*it;
  }

  fs::path dir;
  PosixProcesses procs;
};

TEST_F(ProcessesTest, SnapshotListsProcessesWithTheirExecutablePaths) {
  auto list = procs.snapshot();
  ASSERT_TRUE(list.has_value());
  const ProcessEntry* self = find(*list, static_cast<ProcessId>(getpid()));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->exe, fs::read_symlink("/proc/self/exe").string());
  EXPECT_NE(find(*list, 1), nullptr);
  for (auto& e : *list) EXPECT_FALSE(e.exe.empty()) << e.pid;  // a path, else the short name
}

// A process that ends between the listing and the read of its entry leaves
// an empty folder behind; a kernel thread has a name but no executable.
TEST_F(ProcessesTest, ProcessThatEndsDuringTheSnapshotIsLeftOut) {
  fs::create_directories(dir / "proc" / "123");
  fs::create_directories(dir / "proc" / "456");
  std::ofstream(dir / "proc" / "456" / "comm") << "kworker\n";
  PosixProcesses table((dir / "proc").string());
  auto list = table.snapshot();
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(find(*list, 123), nullptr);
  const ProcessEntry* thread = find(*list, 456);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->exe, "kworker");
}

TEST_F(ProcessesTest, MissingProcessTableIsAFailedSnapshot) {
  PosixProcesses nowhere("/nonexistent/proc");
  EXPECT_FALSE(nowhere.snapshot().has_value());
}

TEST_F(ProcessesTest, StartedProgramCanBeOpenedKilledAndLeavesNoZombie) {
  ProcessId pid = procs.start(script("long run; $(x).sh", "exec sleep 60"), ShowStyle::Normal);
  ASSERT_NE(pid, 0u);
  EXPECT_NE(procs.openProcess(pid), 0u);
  EXPECT_EQ(procs.openProcess(pid), procs.openProcess(pid));  // one handle per process
  EXPECT_FALSE(procs.waitForExit(pid, 0));

  EXPECT_TRUE(procs.terminate(pid, 0));
  EXPECT_TRUE(procs.waitForExit(pid, 30000));
  EXPECT_FALSE(exists(pid));  // reaped, not a zombie
  EXPECT_EQ(procs.openProcess(pid), 0u);
}

TEST_F(ProcessesTest, ProgramThatEndsByItselfIsReaped) {
  ProcessId pid = procs.start(script("quick.sh", "exit 3"), ShowStyle::Maximized);
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(procs.waitForExit(pid, 30000));
  procs.snapshot();
  EXPECT_FALSE(exists(pid));
}

TEST_F(ProcessesTest, StartTakesThePathLiterallyNeverACommandLine) {
  script("marker.sh", "touch " + (dir / "ran").string());
  for (std::string bad : {std::string(), (dir / "missing").string(), "/bin/sh -c " + (dir / "marker.sh").string(),
                          (dir / "marker.sh").string() + "; true"})
    EXPECT_EQ(procs.start(bad, ShowStyle::Normal), 0u) << bad;
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(ProcessesTest, NoProcessGroupOrMissingProcessIsEverTouched) {
  // 0 and values that turn negative as a pid would address process groups.
  for (ProcessId pid : {0u, 0xffffffffu, 0x80000000u}) {
    EXPECT_FALSE(procs.terminate(pid, 0)) << pid;
    EXPECT_EQ(procs.openProcess(pid), 0u) << pid;
  }
  ProcessId gone = procs.start(script("gone.sh", "exit 0"), ShowStyle::Normal);
  ASSERT_TRUE(procs.waitForExit(gone, 30000));
  EXPECT_TRUE(procs.waitForExit(gone, 0));  // a process that no longer exists has ended
  EXPECT_FALSE(procs.terminate(gone, 0));
  EXPECT_TRUE(procs.enableDebugPrivilege(true));
}

TEST_F(ProcessesTest, NeverEndsItselfOrTheProcessesItRunsUnder) {
  // The test's own process and its parent stand for the client and its supervisor.
  for (ProcessId pid : {static_cast<ProcessId>(getpid()), static_cast<ProcessId>(getppid()), 1u})
    EXPECT_FALSE(procs.terminate(pid, 0)) << pid;
  EXPECT_TRUE(exists(static_cast<ProcessId>(getppid())));
}

}  // namespace
}  // namespace ov
