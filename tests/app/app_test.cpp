// The whole client on the fake platform: start-up, the link, the lock screen,
// a customer's log-on through the pages, the watchdog and the close command.
#include "app/app.h"

#include <gtest/gtest.h>

#include "link/wire_codec.h"
#include "platform/fake/fake_platform.h"

namespace ov {
namespace {

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    Settings s(fp.registry, fp.log);
    s.SaveConfigValue("NetConfig", "Server", "cafe.local");
    s.SaveConfigValue("NetConfig", "HttpPort", "8080");
    s.SaveConfigValue("NetConfig", "WorkstationName", "PC-01");
  }

  // Starts the program and lets the first activation connect.
  void start() {
    app.Main();
    mainView().events()->onActivate();
    fp.socket.acceptConnection();
  }

  fake::FakeFormView& mainView() { return *fp.ui.view(FormKind::Logon); }

  void serverSends(const std::string& text) {
    std::string coded = text;
    EncodeText(coded);
    fp.socket.receive(coded);
    fp.loop.advance(Connection::kQuietMs);  // the quiet time that ends the message
  }

  // Every message the client handed to the socket, decoded; each send is
  // completed so that the queue moves on.
  std::vector<std::string> sent() {
    for (std::size_t done = 0; done < fp.socket.sent.size(); ++done) fp.socket.completeSend();
    std::vector<std::string> out;
    for (const auto& coded : fp.socket.sent) {
      std::string text = coded;
      DecodeText(text);
      out.push_back(text);
    }
    return out;
  }

  fake::FakePlatform fp;
  App app{fp.platform()};
};

const char* kLocked = "0|||0|0|||0||0|0|0||||||";
const char* kSession = "0|1001|pw|60|2.5|10:00|0:05|3|0.25|1|0|1|55|2.25|0.25|2.5|2.25|";

TEST_F(AppTest, StartsLockedShowsTheWaitingPagesAndGreetsFirst) {
  start();
  ASSERT_GE(mainView().navigations.size(), 2u);
  EXPECT_EQ(mainView().navigations[0].url, "about:blank");
  EXPECT_EQ(mainView().navigations[1].url, "/opt/ovclient/wsStopped.htm");
  EXPECT_TRUE(app.globals().WorkstationLocked);
  EXPECT_EQ(fp.socket.connects.at(0).host, "cafe.local");
  EXPECT_EQ(fp.socket.connects.at(0).port, 9678);
  EXPECT_EQ(sent().at(0), "5|PC-01|PC-07|192.0.2.7|");
  EXPECT_NE(std::find(fp.hooks.calls.begin(), fp.hooks.calls.end(), "SetKeyboardHook 77"), fp.hooks.calls.end());
}

TEST_F(AppTest, TheFirstStateLoadsTheMainPageAndIsAnswered) {
  start();
  serverSends(kLocked);
  EXPECT_EQ(mainView().navigations.back().url, "http://cafe.local:8080/ws/wsMain.asp?wsName=PC-01");
  EXPECT_EQ(sent(), (std::vector<std::string>{"5|PC-01|PC-07|192.0.2.7|", "36|", " 25|"}));
  EXPECT_TRUE(app.globals().WorkstationLocked);
}

TEST_F(AppTest, ACustomerLogsOnThroughThePagesAndTheSessionUnlocks) {
  start();
  serverSends(kLocked);
  mainView().completeNavigation({{"OVWidth", "1024"}, {"OVHeight", "768"}});

  ClickSnapshot logon;
  logon.path = {{"cmdLogon", {}}, {"WorkstationObject", {}}};
  mainView().click(logon);
  fake::FakeFormView* dialog = fp.ui.view(FormKind::LogonUser);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->navigations.back().url, "http://cafe.local:8080/ws/wsLogonCustomer.asp");
  EXPECT_TRUE(dialog->visible());

  dialog->completeNavigation();
  ClickSnapshot ok;
  ok.path = {{"cmdOK", {}}, {"WorkstationObject", {}}};
  ok.fields = {{"txtCustomerID", "1001"}, {"txtPassword", "demo"}};
  dialog->click(ok);
  EXPECT_EQ(sent().back(), " 1|1001|demo||||");

  serverSends(kSession);
  EXPECT_FALSE(app.globals().WorkstationLocked);
  EXPECT_FALSE(dialog->visible());
  EXPECT_EQ(fp.xml.urls().back(), "http://cafe.local:8080/ws/wsLogonProfile.asp?wsName=PC-01");
  EXPECT_EQ(mainView().caption, "OV  <0.25> <0:05>");
  EXPECT_EQ(fp.hooks.calls.back(), "UnsetKeyboardHook");
}

TEST_F(AppTest, SilenceOf210SecondsLocksAndReconnects) {
  start();
  serverSends(kSession);
  serverSends(kSession);  // the server repeats its state; the second is no longer the first of the link
  ASSERT_FALSE(app.globals().WorkstationLocked);
  fp.loop.advance(200000);
  EXPECT_FALSE(app.globals().WorkstationLocked);
  fp.loop.advance(10000);
  EXPECT_TRUE(app.globals().WorkstationLocked);
  EXPECT_EQ(mainView().navigations.back().url, "/opt/ovclient/wsStopped.htm");
  fp.loop.advance(10000);
  EXPECT_EQ(fp.socket.connects.size(), 2u);
}

TEST_F(AppTest, RefusedPowerOffLocksAndReconnectsOnTheNextTick) {
  start();
  serverSends(kSession);
  ASSERT_FALSE(app.globals().WorkstationLocked);
  fp.power.acceptExit = false;
  serverSends("7|");
  EXPECT_TRUE(app.globals().WorkstationLocked);
  EXPECT_TRUE(app.globals().HooksSet);
  EXPECT_EQ(mainView().navigations.back().url, "/opt/ovclient/wsStopped.htm");
  EXPECT_EQ(fp.socket.connects.size(), 1u);
  fp.loop.advance(10000);
  ASSERT_EQ(fp.socket.connects.size(), 2u);
  fp.socket.acceptConnection();
  EXPECT_EQ(sent().back(), "5|PC-01|PC-07|192.0.2.7|");
  serverSends(kLocked);
  EXPECT_EQ(mainView().navigations.back().url, "http://cafe.local:8080/ws/wsMain.asp?wsName=PC-01");
  EXPECT_TRUE(app.globals().WorkstationLocked);
}

TEST_F(AppTest, TheCloseCommandRestoresTheDesktopAndEnds) {
  start();
  serverSends("35|0|x|-1|");
  fp.registry.createKey(RegRoot::CurrentUser, "Software\\Microsoft\\windows\\currentVersion\\Policies\\System",
                        nullptr);
  EXPECT_THROW(serverSends("22|"), ProgramEnded);
  EXPECT_FALSE(app.globals().WorkstationLocked);
  EXPECT_TRUE(app.globals().CtrlAltDelEnabled);
  EXPECT_FALSE(app.globals().HooksSet);
  EXPECT_EQ(fp.registry.openKey(RegRoot::CurrentUser,
                                "Software\\Microsoft\\windows\\currentVersion\\Policies\\System", false),
            RegStatus::NotFound);
  EXPECT_EQ(fp.loop.exitCode(), 0);
}

}  // namespace
}  // namespace ov

namespace ov {
namespace {

TEST_F(AppTest, TheWorkstationNameIsEncodedInPageAddresses) {
  Settings(fp.registry, fp.log).SaveConfigValue("NetConfig", "WorkstationName", "PC 01&x");
  start();
  serverSends(kSession);
  EXPECT_EQ(mainView().navigations.back().url, "http://cafe.local:8080/ws/wsMain.asp?wsName=PC%2001%26x");
  EXPECT_EQ(fp.xml.urls().back(), "http://cafe.local:8080/ws/wsLogonProfile.asp?wsName=PC%2001%26x");
}

}  // namespace
}  // namespace ov
