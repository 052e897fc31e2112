/*
 * Tests the session's desktop controls against SessionFixture's fakes. Parameterized cases set the
 * fake platform and a Ctrl+Alt+Del state, then check the global flag and the recorded system
 * calls. Fixture tests build a tray window holding a Start button to see when HideStartButton
 * closes it.
 */
#include <gtest/gtest.h>

#include "session/session_fixture.h"

namespace ov::testing {
namespace {

struct CtrlAltDelCase {
  std::uint32_t platform;
  std::int16_t state;
  bool enabled;
  std::vector<std::string> systemCalls;
};

class CtrlAltDel : public SessionFixture, public ::testing::WithParamInterface<CtrlAltDelCase> {};

TEST_P(CtrlAltDel, FlagAlwaysSystemCallsOnlyOn9x) {
  fp.system.platform = GetParam().platform;
  ws.desktop.EnableCtrlAltDel(GetParam().state);
  EXPECT_EQ(globals.CtrlAltDelEnabled, GetParam().enabled);
  EXPECT_EQ(fp.system.calls, GetParam().systemCalls);
}

// Any nonzero state, 5 or -1, enables. Only on 9x are system calls made, and their last argument
// is 1 when disabling and 0 when enabling.
INSTANTIATE_TEST_SUITE_P(
    States, CtrlAltDel,
    ::testing::Values(CtrlAltDelCase{kPlatformNT, 0, false, {}}, CtrlAltDelCase{kPlatformNT, 5, true, {}},
                      CtrlAltDelCase{kPlatform9x, 0, false, {"screensaver 1", "service 4242 1"}},
                      CtrlAltDelCase{kPlatform9x, -1, true, {"screensaver 0", "service 4242 0"}}));

TEST_F(SessionFixture, StartButtonGoesOnlyForHideSBOne) {
  Hwnd tray = addWindow("Shell_TrayWnd", 1);
  Hwnd button = addWindow("Button", 1, "Start", tray);
  ws.record.HideSB = 2;
  ws.desktop.HideStartButton();
  EXPECT_TRUE(fp.windows.isWindow(button));
  ws.record.HideSB = 1;
  ws.desktop.HideStartButton();
  EXPECT_FALSE(fp.windows.isWindow(button));
  ws.desktop.HideStartButton();  // gone already: nothing to close
  EXPECT_EQ(std::count(fp.windows.calls.begin(), fp.windows.calls.end(), "sendclose " + std::to_string(button)), 1);
}

TEST_F(SessionFixture, TaskbarWithATitleIsNotTheOneLookedFor) {
  Hwnd tray = addWindow("Shell_TrayWnd", 1, "Taskbar");
  Hwnd button = addWindow("Button", 1, "Start", tray);
  ws.record.HideSB = 1;
  // The titled tray is passed over, so its Start button stays.
  ws.desktop.HideStartButton();
  EXPECT_TRUE(fp.windows.isWindow(button));
}

}  // namespace
}  // namespace ov::testing
