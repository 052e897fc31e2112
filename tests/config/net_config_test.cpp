/*
 * Drives the network settings form through a fake UI. Buttons and activation are fired as view
 * events. Saves are sent to the guard service, and the events log records the order of registry
 * writes, link calls and whether the form was visible at each Reconnect. Boxes are filled from the
 * globals and the saved Port on every activation. OK sends every box to the guard unchecked,
 * reconnects while still shown, then hides the form.
 */
#include "config/net_config.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

using Events = std::vector<std::string>;

// Writes into the registry, in the order they happen.
class RecordingRegistry : public fake::MemoryRegistry {
 public:
  explicit RecordingRegistry(Events& events) : events_(events) {}
  RegStatus setValue(RegRoot root, std::string_view path, std::string_view name,
                     const RegValue& value) override {
    // Only writes that succeed are recorded, so a refused write leaves no "save" event behind.
    RegStatus st = MemoryRegistry::setValue(root, path, name, value);
    if (st == RegStatus::Ok) events_.push_back("save " + std::string(name) + "=" + value.data);
    return st;
  }

 private:
  Events& events_;
};

class RecordingLink : public ServerLink {
 public:
  RecordingLink(Events& events, const Form& form) : events_(events), form_(form) {}
  void send(const std::string& message) override { events_.push_back("send " + message); }
  void closeSocket() override { events_.push_back("close"); }
  void Reconnect() override {
    // Records whether the form was visible at the moment Reconnect is called, so tests can tell
    // whether the form was hidden before or after it.
    events_.push_back(form_.visible() ? "Reconnect while shown" : "Reconnect while hidden");
  }

 private:
  Events& events_;
  const Form& form_;
};

class NetConfig : public ::testing::Test {
 protected:
  NetConfig() {
    globals.ServerName = "10.0.0.1";
    globals.HttpPort = "80";
    globals.WorkstationName = "PC07";
  }

  fake::FakeFormView& shownAndActivated() {
    // The boxes are filled on activation, not on show, so the activate event is fired by hand.
    form.ShowForm("");
    auto* v = p.ui.view(FormKind::NetConfig);
    v->events()->onActivate();
    return *v;
  }
  std::map<std::string, std::string> boxes() { return p.ui.view(FormKind::NetConfig)->fields; }

  fake::FakePlatform p;
  Events events;
  RecordingRegistry registry{events};
  Settings settings{registry, p.log};
  Globals globals;
  FormRegistry forms;
  NetConfigForm form{p.ui, forms, globals, settings, p.guard, link};
  RecordingLink link{events, form};
};

TEST_F(NetConfig, ActivationFillsTheBoxesFromTheGlobalsAndTheSavedPort) {
  shownAndActivated();
  const std::map<std::string, std::string> expected{{"txtServerName", "10.0.0.1"},
                                                    {"txtHttpPort", "80"},
                                                    {"txtWorkstationName", "PC07"},
                                                    {"txtTCPIpPort", "9678"}};
  EXPECT_EQ(boxes(), expected);
  settings.SaveConfigValue("NetConfig", "Port", "9100");
  p.ui.view(FormKind::NetConfig)->events()->onActivate();
  EXPECT_EQ(boxes()["txtTCPIpPort"], "9100");
}

TEST_F(NetConfig, OkSavesTheBoxesAsTypedInOrderThenReconnectsThenHides) {
  auto& v = shownAndActivated();
  v.fields["txtServerName"] = "cafe-server";
  v.fields["txtHttpPort"] = "eighty";  // not checked
  v.fields["txtTCPIpPort"] = "";
  v.fields["txtWorkstationName"] = " PC 08 ";
  events.clear();
  v.events()->onButton("cmdOK");
  // The machine settings are the guard service's to write, never the client's.
  EXPECT_EQ(p.guard.calls, (std::vector<std::string>{"save NetConfig Server cafe-server",
                                                     "save NetConfig HttpPort eighty", "save NetConfig Port ",
                                                     "save NetConfig WorkstationName  PC 08 "}));
  EXPECT_EQ(events, (Events{"Reconnect while shown"}));
  // The form is hidden only after Reconnect, and stays loaded.
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.loaded());  // hidden, not destroyed
  // The globals follow only when Reconnect rereads them.
  EXPECT_EQ(globals.ServerName, "10.0.0.1");
}

TEST_F(NetConfig, CancelHidesAndSavesNothing) {
  auto& v = shownAndActivated();
  v.fields["txtServerName"] = "elsewhere";
  events.clear();
  v.events()->onButton("cmdCancel");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(p.guard.calls.empty());
  EXPECT_FALSE(form.isVisible());
  // Nothing reaches the machine's NetConfig key, so it is never even created.
  EXPECT_EQ(registry.openKey(RegRoot::LocalMachine, Settings::configPath("NetConfig"), false),
            RegStatus::NotFound);
}

TEST_F(NetConfig, EveryActivationRefillsSoUnsavedEditsAreLost) {
  auto& v = shownAndActivated();
  v.fields["txtServerName"] = "typed but not saved";
  v.fields["txtTCPIpPort"] = "1";
  // A second activation overwrites the typed text with the globals and the saved Port again.
  v.events()->onActivate();  // another window was active in between
  EXPECT_EQ(boxes()["txtServerName"], "10.0.0.1");
  EXPECT_EQ(boxes()["txtTCPIpPort"], "9678");
  // Saved while connected: the server box still shows the old global, the
  // port box the saved setting.
  v.fields["txtServerName"] = "new-server";
  v.fields["txtTCPIpPort"] = "9100";
  v.events()->onButton("cmdOK");
  // OK only asks the guard to write. The fake guard does not touch this registry, so the test
  // stores the Port itself.
  settings.SaveConfigValue("NetConfig", "Port", "9100");  // as the guard service wrote it
  form.ShowForm("cmdNetConfig");
  v.events()->onActivate();
  EXPECT_EQ(boxes()["txtServerName"], "10.0.0.1");
  EXPECT_EQ(boxes()["txtTCPIpPort"], "9100");
}

TEST_F(NetConfig, ASaveTheGuardRefusesStillReconnectsAndCloses) {
  // With writes refused, all four saves are still attempted, and the form still reconnects and
  // hides.
  p.guard.acceptWrites = false;
  auto& v = shownAndActivated();
  v.fields["txtServerName"] = "cafe-server";
  events.clear();
  v.events()->onButton("cmdOK");
  EXPECT_EQ(events, Events{"Reconnect while shown"});
  EXPECT_EQ(p.guard.calls.size(), 4u);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(NetConfig, ShowFormShowsWithoutWaitingAndOtherButtonsDoNothing) {
  // Any caller name and extra argument show the form without blocking. An unknown button changes
  // nothing, and hideDialog hides the form.
  form.ShowForm("anything", "ignored");
  EXPECT_TRUE(form.isVisible());
  ASSERT_NE(p.ui.view(FormKind::NetConfig), nullptr);
  p.ui.view(FormKind::NetConfig)->events()->onButton("cmdOther");
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(events.empty());
  form.hideDialog();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace ov
