#include "platform/posix/window_owners.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/proc_info.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

// A process table of the test's own making.
class WindowOwnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("ov-owners-" + std::to_string(getpid()));
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void process(ProcessId pid, std::uint32_t uid, std::uint64_t startTicks) {
    fs::create_directories(root / std::to_string(pid));
    // A name with blanks and parentheses, as a program may choose.
    std::ofstream(root / std::to_string(pid) / "stat")
        << pid << " (evil) 1 (x) S 4242 1 1 0 -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 " << startTicks
        << " 1000 100 18446744073709551615\n";
    std::ofstream(root / std::to_string(pid) / "status")
        << "Name:\tevil\nPPid:\t4242\nUid:\t" << uid << "\t" << uid << "\t" << uid << "\t" << uid << "\n";
  }
  fs::path root;
  const std::uint32_t me = static_cast<std::uint32_t>(getuid());
};

TEST_F(WindowOwnersTest, TheSessionUsersProcessThatWasThereFirstIsTheOwner) {
  const std::uint64_t now = bootTicksNow();
  process(100, me, now > 10 ? now - 10 : 0);
  process(101, me + 1, 1);            // another user's
  process(102, me, now + 100000);     // started after the window was seen
  WindowOwners owners(root.string());
  EXPECT_EQ(owners.check(0x400001, 100), 100u);
  EXPECT_EQ(owners.check(0x400002, 101), 0u);
  EXPECT_EQ(owners.check(0x400003, 102), 0u);
  EXPECT_EQ(owners.check(0x400004, 103), 0u);  // no such process
  EXPECT_EQ(owners.check(0x400005, 0), 0u);    // the X server knows none
}

TEST_F(WindowOwnersTest, ANumberGivenOutAgainIsNotTheOwner) {
  process(100, me, 1);
  WindowOwners owners(root.string());
  ASSERT_EQ(owners.check(0x400001, 100), 100u);
  // The owner ended while its client lived on (a forked child holds the
  // connection), and a new process got its number.
  process(100, me, bootTicksNow() + 100);
  EXPECT_EQ(owners.check(0x400001, 100), 0u);
}

TEST(ProcInfo, ReadsThisProcess) {
  auto self = readProcInfo("/proc", static_cast<ProcessId>(getpid()));
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->parent, static_cast<ProcessId>(getppid()));
  EXPECT_EQ(self->uid, static_cast<std::uint32_t>(getuid()));
  EXPECT_LE(self->startTicks, bootTicksNow());
  EXPECT_FALSE(readProcInfo("/proc", 0).has_value());
}

}  // namespace
}  // namespace ov
