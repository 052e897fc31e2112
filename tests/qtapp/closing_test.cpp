// Closing the real client: the window manager's close is refused while the
// client prevents unloading; the end of the desktop session (SIGHUP) and the
// system's stop (SIGTERM) pass and restore the desktop on the way out.
#include <csignal>

#include "client_fixture.h"
#include "tests/x11/foreign_client.h"

namespace ov::qtapp {
namespace {

constexpr const char* kExplorerPolicies = "Software\\Microsoft\\windows\\currentVersion\\Policies\\Explorer";
constexpr std::uint32_t kCtrl = 0xffe3, kAlt = 0xffe9, kDelete = 0xffff, kLetterA = 'a';

class Closing : public ClientFixture {
 protected:
  // A running client, locked, connected to cafe-sim, that was told to restore
  // the default desktop policy on exit.
  void startLockedClient() {
    const quint16 link = freePort(), http = freePort();
    configure(link, http);
    setText(RegRoot::CurrentUser, kExplorerPolicies, "NoRun", "1");
    startCafe(link, http);
    startClient();
    ASSERT_TRUE(waitUntil([&] { return cafeReceivedAfter(0, "36|") && mainWindow() != 0; }))
        << "windows: " << x.windowsOf(client.processId()).size() << "\n" << cafeLog.toStdString();
    cafeCommand("secure 0 x -1");
    cafeCommand("state 2");  // its answer shows that the security options arrived before it
    ASSERT_TRUE(waitUntil([&] { return cafeReceivedAfter(cafeSentState(2), " 25|"); }, 20000))
        << cafeLog.toStdString();
  }

  // Whether Ctrl+Alt+Delete reaches a window of another program that has the focus.
  bool comboReaches(x11::test::ForeignClient& other) {
    x.focus(other.window());
    const std::size_t before = other.keys().size();
    x.pressCombo({kCtrl, kAlt, kDelete});
    x.pressCombo({kLetterA});  // its arrival shows that everything before it was delivered or taken
    const xcb_keycode_t a = x.keycode(kLetterA), del = x.keycode(kDelete);
    auto since = [&] {
      auto keys = other.keys();
      return std::vector<x11::test::ForeignClient::Key>(keys.begin() + static_cast<long>(before), keys.end());
    };
    EXPECT_TRUE(waitUntil([&] {
      for (auto k : since())
        if (k.code == a) return true;
      return false;
    }, 10000));
    for (auto k : since())
      if (k.code == del) return true;
    return false;
  }
  // Whether any key typed reaches a window of another program that was given the focus.
  bool anyKeyReaches(x11::test::ForeignClient& other) {
    x.focus(other.window());
    const std::size_t before = other.keys().size();
    x.pressCombo({kCtrl, kAlt, kDelete});
    x.pressCombo({kLetterA});
    settle(2000);  // time for the keys to arrive, were they let through
    return other.keys().size() > before;
  }
};

TEST_F(Closing, TheWindowManagersCloseIsRefusedWhileUnloadIsPrevented) {
  startLockedClient();
  const xcb_window_t main = mainWindow();
  x.requestClose(main);
  settle(1500);
  EXPECT_EQ(client.state(), QProcess::Running);
  EXPECT_TRUE(x.viewable(main));

  // Still working: it answers the server.
  const qsizetype now = cafeLog.size();
  cafeCommand("state 0");
  EXPECT_TRUE(waitUntil([&] { return cafeReceivedAfter(now, " 25|"); })) << cafeLog.toStdString();
}

class ClosingBySignal : public Closing, public ::testing::WithParamInterface<int> {};

TEST_P(ClosingBySignal, ASignalEndsTheProgramThroughTheUnloadThatRestoresTheDesktop) {
  startLockedClient();
  x11::test::ForeignClient other({.title = "another program"});
  ASSERT_TRUE(waitUntil([&] { return other.mapped(); }));
  EXPECT_FALSE(anyKeyReaches(other)) << "the lock holds the keyboard, Ctrl+Alt+Delete included";
  EXPECT_TRUE(keyExists(RegRoot::CurrentUser, kExplorerPolicies));

  ::kill(static_cast<pid_t>(client.processId()), GetParam());
  ASSERT_TRUE(client.waitForFinished(30000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  // 128 + the signal, as a shell reports it: the supervisor tells it from a
  // close that the café asked for.
  EXPECT_EQ(client.exitCode(), 128 + GetParam());

  EXPECT_TRUE(comboReaches(other)) << "the keyboard is given back";
  EXPECT_FALSE(keyExists(RegRoot::CurrentUser, kExplorerPolicies)) << "the default policy is restored";
}

INSTANTIATE_TEST_SUITE_P(SessionEndAndStop, ClosingBySignal, ::testing::Values(SIGHUP, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGHUP ? "SIGHUP" : "SIGTERM"); });

}  // namespace
}  // namespace ov::qtapp
