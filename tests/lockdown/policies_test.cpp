#include <gtest/gtest.h>

#include "lockdown/policies.h"
#include "session/session_fixture.h"

namespace ov::testing {
namespace {

std::string policy(const std::string& category, const std::string& name, const std::string& value) {
  return "<Policy><Category>" + category + "</Category><Name>" + name + "</Name><Value>" + value +
         "</Value></Policy>";
}

class PolicyTest : public SessionFixture {
 protected:
  void SetUp() override {
    fp.processes.processes = {{"C:\\WINDOWS\\explorer.exe", 100}};
    start();
    state(1);
    fp.processes.calls.clear();
  }
  // The profile of the session that just started arrives.
  void profileArrives(const std::string& policies) {
    fp.xml.complete(true, "<Profile>\n  " + policies + "\n</Profile>");
  }
  std::optional<std::uint32_t> dword(const std::string& key, const std::string& name) {
    RegValue v;
    if (fp.registry.queryValue(RegRoot::CurrentUser, key, name, &v) != RegStatus::Ok) return std::nullopt;
    return v.asDword();
  }
  bool shellRestarted() { return contains(fp.processes.calls, "terminate 100 0"); }
};

struct CategoryCase {
  const char* category;
  const char* key;
};

class Categories : public PolicyTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(Categories, CategoryChoosesTheKey) {
  profileArrives("<Policies>" + policy(GetParam().category, "NoThing", "1") + "</Policies>");
  EXPECT_EQ(dword(GetParam().key, "NoThing"), 1u);
  EXPECT_TRUE(shellRestarted());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Categories,
    ::testing::Values(
        CategoryCase{"InternetExplorer", "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions"},
        CategoryCase{"INTERNETEXPLORER", "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions"},
        CategoryCase{"", "Software\\Microsoft\\Windows\\CurrentVersion\\Policies"},
        CategoryCase{"System", "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"}));

TEST_F(PolicyTest, NoStartButtonSetsHideSBAndRemovesTheButton) {
  Hwnd tray = addWindow("Shell_TrayWnd", 100);
  Hwnd button = addWindow("Button", 100, "Start", tray);
  profileArrives("<Policies>" + policy("Explorer", "NoStartButton", "1") + "</Policies>");
  EXPECT_EQ(ws.record.HideSB, 1);
  EXPECT_EQ(dword("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "NoStartButton"),
            std::nullopt);
  EXPECT_FALSE(fp.windows.isWindow(button));
  EXPECT_TRUE(fp.windows.isWindow(tray));
}

TEST_F(PolicyTest, StartButtonStaysForOtherValues) {
  Hwnd tray = addWindow("Shell_TrayWnd", 100);
  Hwnd button = addWindow("Button", 100, "Start", tray);
  profileArrives("<Policies>" + policy("Explorer", "NoStartButton", "2") + "</Policies>");
  EXPECT_TRUE(fp.windows.isWindow(button));
}

TEST_F(PolicyTest, EmptyPoliciesWriteNothingButRestartTheShell) {
  profileArrives("<Policies>\n  </Policies>");
  std::vector<std::string> keys;
  fp.registry.listSubkeys(RegRoot::CurrentUser, "Software", &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(shellRestarted());
  EXPECT_EQ(fp.shellWindows.created, 3);  // load twice, then the shell restart
}

TEST_F(PolicyTest, BadValueStopsTheRestAndTheShellRestart) {
  ws.record.HideSB = 1;
  profileArrives("<Policies>" + policy("System", "First", "7") + policy("System", "Second", "many") +
                 policy("System", "Third", "3") + "</Policies>");
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  EXPECT_EQ(dword(key, "First"), 7u);
  EXPECT_EQ(dword(key, "Second"), std::nullopt);
  EXPECT_EQ(dword(key, "Third"), std::nullopt);
  EXPECT_EQ(ws.record.HideSB, 0);
  EXPECT_FALSE(shellRestarted());
  EXPECT_TRUE(fp.log.contains("many"));
}

TEST_F(PolicyTest, ShortPolicyStopsTheRest) {
  profileArrives("<Policies><Policy><C>System</C><N>X</N></Policy>" + policy("System", "Y", "1") + "</Policies>");
  EXPECT_EQ(dword("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "Y"), std::nullopt);
  EXPECT_FALSE(shellRestarted());
}

TEST_F(PolicyTest, ProfileThatDoesNotParseChangesNothing) {
  ws.record.HideSB = 1;
  fp.xml.complete(true, "<Profile><Policies>");
  EXPECT_EQ(ws.record.HideSB, 0);
  EXPECT_FALSE(shellRestarted());
  EXPECT_TRUE(fp.log.contains("not valid XML"));
}

TEST_F(PolicyTest, ReplacedLoadIsIgnored) {
  state(0);
  state(1);  // a new session asks for the profile again
  ASSERT_EQ(fp.xml.pending.size(), 2u);
  fp.xml.complete(true, "<Profile><Policies>" + policy("System", "Old", "1") + "</Policies></Profile>");
  EXPECT_EQ(dword("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "Old"), std::nullopt);
  EXPECT_FALSE(shellRestarted());
  profileArrives("<Policies>" + policy("System", "New", "1") + "</Policies>");
  EXPECT_EQ(dword("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "New"), 1u);
}

TEST_F(PolicyTest, ShellIsStartedAgainOnThe9xFamily) {
  fp.system.platform = kPlatform9x;
  ws.Client.ApplyPolicy();
  EXPECT_EQ(fp.processes.calls, (std::vector<std::string>{"terminate 100 0", "start C:\\WINDOWS\\explorer.exe 1"}));
}

// Records deleted keys, passing everything to the memory registry.
struct RecordingRegistry : fake::MemoryRegistry {
  RegStatus deleteKey(RegRoot root, std::string_view path) override {
    deleted.emplace_back(path);
    return fake::MemoryRegistry::deleteKey(root, path);
  }
  std::vector<std::string> deleted;
};

TEST(DefaultPolicy, RemovesTheSixKeysInOrder) {
  RecordingRegistry registry;
  fake::FakeLog log;
  bool created = false;
  registry.createKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\Sub",
                     &created);
  registry.createKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Other", &created);
  RemovePolicies(registry, log);
  EXPECT_EQ(registry.deleted, (std::vector<std::string>{
                                  "Software\\Microsoft\\windows\\currentVersion\\Policies\\Network",
                                  "Software\\Microsoft\\windows\\currentVersion\\Policies\\System",
                                  "Software\\Microsoft\\windows\\currentVersion\\Policies\\ActiveDesktop",
                                  "Software\\Microsoft\\windows\\currentVersion\\Policies\\Explorer",
                                  "Software\\Microsoft\\windows\\currentVersion\\Policies\\Uninstall",
                                  "Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions"}));
  // A key with subkeys stays, and so does a category outside the six.
  EXPECT_EQ(registry.openKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", false),
            RegStatus::Ok);
  EXPECT_TRUE(log.contains("System"));
  EXPECT_EQ(registry.openKey(RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Other", false),
            RegStatus::Ok);
}

}  // namespace
}  // namespace ov::testing
