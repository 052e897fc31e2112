// One copy per user and display, with real processes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "posix/child_process.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

TEST(SingleInstance, SecondCopyOnTheSameDisplayIsRefusedUntilTheFirstEnds) {
  // Each probe gets XDG_RUNTIME_DIR set to this folder, which is private to this test process,
  // plus its own DISPLAY.
  fs::path runtime = fs::temp_directory_path() / ("ov-single-" + std::to_string(getpid()));
  fs::create_directories(runtime);
  auto probe = [&](const std::string& display) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{OV_SINGLE_INSTANCE_PROBE},
                                          std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime.string(),
                                                                   "DISPLAY=" + display});
  };

  // The probe holds its claim for as long as its standard input stays open.
  auto first = probe(":31");
  ASSERT_EQ(first->readLine(), "claimed");
  auto second = probe(":31");
  EXPECT_EQ(second->readLine(), "refused");
  // Another display on the same folder makes a separate claim.
  auto other = probe(":32");
  EXPECT_EQ(other->readLine(), "claimed");

  // Closing input lets the probe exit; waiting for it makes sure the claim is gone before the next
  // probe starts.
  first->closeInput();
  first->wait();
  auto third = probe(":31");
  EXPECT_EQ(third->readLine(), "claimed");
  fs::remove_all(runtime);
}

}  // namespace
}  // namespace ov
