// The café's desktop policies on a real desktop: real X clients standing in
// for the programs a policy bars (the test window program copied under their
// names) are closed when the policy is on and left alone when it is off.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "x11client/client_fixture.h"

namespace ov::test {
namespace {

std::string policy(const std::string& name, int value) {
  return "<Policy><Category>System</Category><Name>" + name + "</Name><Value>" + std::to_string(value) +
         "</Value></Policy>";
}

class ClientRulesTest : public ClientTest {
 protected:
  void setPolicies(const std::string& policies) {
    cafe.setPage("/ws/wsLogonProfile.asp", "<?xml version=\"1.0\"?>\n<LogonProfile><Policies>" + policies +
                                               "</Policies><DisallowedApplications/><DisallowedUrls/></LogonProfile>");
  }
  // The test window program under another program's name.
  std::string standIn(const std::string& name) {
    const fs::path p = dir / name;
    fs::copy_file(OV_FOREIGN_WINDOW, p);
    return p.string();
  }
  void startInSession() {
    cafe.greetState = 1;
    startConnectedClient();
    ASSERT_TRUE(waitUntil([&] { return cafe.requested("/ws/wsLogonProfile.asp?wsName=WS07"); }));
    ASSERT_TRUE(waitUntil([&] { return !hasState(mainWindow, "_NET_WM_STATE_ABOVE"); })) << "not unlocked";
  }
  // Sends a command and waits until the client has handled it: a state
  // message sent after it is answered only once the command is done.
  void sendAndWait(const std::string& text, int state) {
    if (!text.empty()) {
      cafe.send(text);
      waitUntil([] { return false; }, 1);  // its own read: the link reads a message per arrival
    }
    const auto pings = [&] { return std::count(cafe.received().begin(), cafe.received().end(), " 25|"); };
    const auto before = pings();
    cafe.sendState(state);
    ASSERT_TRUE(waitUntil([&] { return pings() > before; })) << "no answer to the state message";
  }
  // True when the program ended after its window appeared; prints how long it took.
  bool closed(ForeignWindow& f, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    if (!waitUntil([&] { return f.window() != 0; })) return false;
    const bool ended = waitUntil([&] { return !f.program->running(); }, 30);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (ended) std::printf("%s closed %lld ms after its start\n", what, static_cast<long long>(ms.count()));
    return ended;
  }
  // True when the program still runs with its window shown after the
  // client has handled its window: reported it to the café server, and then
  // answered a state message (the hook's handling, closing included, is done
  // by then).
  // Window ids come back for the next program: the report is told apart by
  // the window's class.
  bool leftAlone(ForeignWindow& f, const std::string& windowClass, int state) {
    if (!waitUntil([&] { return f.window() != 0; })) return false;
    const std::string id = std::to_string(f.window());
    const bool seen = waitUntil([&] {
      for (const auto& m : cafe.received())
        if (m.rfind(" 20|" + windowClass + "|", 0) == 0 && m.ends_with("|" + id)) return true;
      return false;
    });
    if (!seen) return false;
    sendAndWait("", state);
    return waitUntil([&] { return viewable(f.window()); }) && f.program->running();
  }
};

TEST_F(ClientRulesTest, PoliciesCloseTheProgramsTheyBarAndLeaveTheOthers) {
  setPolicies(policy("DisableRegistryTools", 1) + policy("DisableTaskMgr", 1) + policy("NoRun", 0));
  const std::string dconf = standIn("dconf-editor"), monitor = standIn("gnome-system-monitor"),
                    run = standIn("gmrun"), settings = standIn("gnome-control-center");
  startInSession();
  sendAndWait("13|1|", 1);  // task managers allowed by the server: only the policy bars them

  ForeignWindow registryEditor({"--class", "Dconf-editor"}, dconf);
  EXPECT_TRUE(closed(registryEditor, "dconf-editor")) << "DisableRegistryTools";
  ForeignWindow taskManager({"--class", "Gnome-system-monitor"}, monitor);
  EXPECT_TRUE(closed(taskManager, "gnome-system-monitor")) << "DisableTaskMgr";
  ForeignWindow runDialog({"--class", "Gmrun"}, run);
  EXPECT_TRUE(leftAlone(runDialog, "Gmrun", 1)) << "NoRun is 0";
  ForeignWindow controlPanel({"--class", "Gnome-control-center"}, settings);
  EXPECT_TRUE(leftAlone(controlPanel, "Gnome-control-center", 1)) << "NoControlPanel is not set";
}

TEST_F(ClientRulesTest, TaskManagersCloseWhileLockedAndStayWhenAllowed) {
  const std::string monitor = standIn("xfce4-taskmanager");
  startConnectedClient();  // locked: Ctrl+Alt+Del and the task managers are blocked
  ForeignWindow first({"--class", "Xfce4-taskmanager"}, monitor);
  EXPECT_TRUE(closed(first, "xfce4-taskmanager"));

  sendAndWait("13|1|", 0);
  ForeignWindow second({"--class", "Xfce4-taskmanager"}, monitor);
  EXPECT_TRUE(leftAlone(second, "Xfce4-taskmanager", 0));
}

TEST_F(ClientRulesTest, NoDesktopHidesTheDesktopWindowUntilTheDefaultPolicy) {
  setPolicies(policy("NoDesktop", 1));
  ForeignWindow desktop({"--class", "OvDesktop", "--desktop"});
  ASSERT_TRUE(waitUntil([&] { return desktop.window() != 0 && viewable(desktop.window()); }));
  startInSession();
  EXPECT_TRUE(waitUntil([&] { return !viewable(desktop.window()); })) << "the desktop window stays shown";
  EXPECT_TRUE(desktop.program->running()) << "hidden, not closed";

  // The café restores the default policy when the client closes.
  sendAndWait("35|0||1|", 1);
  cafe.send("22|");
  EXPECT_TRUE(waitUntil([&] { return !client->running(); }));
  EXPECT_TRUE(waitUntil([&] { return viewable(desktop.window()); })) << "not shown again";
}

}  // namespace
}  // namespace ov::test
