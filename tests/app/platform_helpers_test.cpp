/*
 * Drives the window, power and system-info helpers against fake platform objects. Each fake
 * records the calls it receives as strings, and the tests compare those strings against the exact
 * sequence expected for each input.
 */
#include "app/platform_helpers.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

TEST(PlatformHelpers, OnlyTrueMakesAWindowTopMost) {
  fake::FakeWindowSystem windows;
  // Only the flag -1 records "topmost 9 1". The flags 1, 0 and 5 all record 0.
  const std::pair<std::int16_t, const char*> cases[] = {{-1, "topmost 9 1"}, {1, "topmost 9 0"},
                                                        {0, "topmost 9 0"}, {5, "topmost 9 0"}};
  for (auto [flag, expected] : cases) {
    windows.calls.clear();
    SetTopMost(windows, 9, flag);
    EXPECT_EQ(windows.calls, std::vector<std::string>{expected}) << flag;
  }
}

TEST(PlatformHelpers, ForceForegroundAttachesToAnotherThreadsInput) {
  fake::FakeWindowSystem windows;
  windows.foregroundThreadId = 12;
  ForceForeground(windows, 9, 77);
  // The foreground belongs to thread 12, not 77, so input is attached before the foreground call
  // and detached after it. When the foreground thread is already 77, only the foreground call is
  // made.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"attach 12 77 1", "foreground 9", "attach 12 77 0"}));

  windows.calls.clear();
  windows.foregroundThreadId = 77;
  ForceForeground(windows, 9, 77);
  EXPECT_EQ(windows.calls, std::vector<std::string>{"foreground 9"});
}

struct PowerCase {
  std::uint32_t platform;
  bool grant, accept;
  bool restart;
  std::vector<std::string> calls;
  bool result;
};

TEST(PlatformHelpers, ShutdownAndRestartAskForTheRightOnlyOnNT) {
  // On NT the privilege is requested first. If it is refused, no exit is attempted and the result
  // is false. If the exit itself is refused, the result is also false. The 9x rows skip the
  // privilege request. Shutdown and restart differ only in the exit value recorded.
  const PowerCase cases[] = {
      {kPlatformNT, true, true, false, {"priority", "privilege", "exit 13"}, true},
      {kPlatformNT, true, true, true, {"priority", "privilege", "exit 6"}, true},
      {kPlatformNT, false, true, false, {"priority", "privilege"}, false},
      {kPlatformNT, true, false, false, {"priority", "privilege", "exit 13"}, false},
      {kPlatform9x, false, true, false, {"priority", "exit 13"}, true},
      {kPlatform9x, false, true, true, {"priority", "exit 6"}, true},
  };
  for (const auto& c : cases) {
    fake::FakePower power;
    fake::FakeSystemInfo system;
    system.platform = c.platform;
    power.grantPrivilege = c.grant;
    power.acceptExit = c.accept;
    bool result = c.restart ? RestartComputer(power, system) : ShutdownComputer(power, system);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(power.calls, c.calls);
  }
}

TEST(PlatformHelpers, PlatformFamilyAndComputerName) {
  fake::FakeSystemInfo system;
  system.platform = kPlatformNT;
  EXPECT_TRUE(IsWindowsNT(system));
  system.platform = kPlatform9x;
  EXPECT_FALSE(IsWindowsNT(system));
  system.platform = 0;  // the version query failed
  // A platform of 0 counts as not NT.
  EXPECT_FALSE(IsWindowsNT(system));

  // "PC-07" is the fake's name. With no name set, the text is empty rather than an error.
  EXPECT_EQ(GetComputerNameText(system), "PC-07");
  system.computer.reset();
  EXPECT_EQ(GetComputerNameText(system), "");
}

}  // namespace
}  // namespace ov
