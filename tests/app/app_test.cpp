// The whole client on the fake platform: start-up, the link, the lock screen,
// a customer's log-on through the pages, the watchdog and the close command.
#include "app/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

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
  // The guard heard of the café's close before the program ended.
  EXPECT_EQ(std::count(fp.guard.calls.begin(), fp.guard.calls.end(), "close asked"), 1);
}

// A keep-alive without a command or a state: one ping each, and nothing else
// changes, in a customer's session and on the lock screen alike.
TEST_F(AppTest, EmptyAndStatelessMessagesAreAnsweredWithOnePingAndChangeNothing) {
  start();
  const std::string bars(5000, '|');
  for (const char* state : {kSession, kLocked}) {
    serverSends(state);
    serverSends(state);
    const bool locked = app.globals().WorkstationLocked;
    ASSERT_EQ(locked, state == kLocked);
    for (const std::string& message : {std::string(), std::string("|x"), std::string("0|ana|"), bars}) {
      const SessionRecord before = app.session();
      const auto navigations = mainView().navigations.size();
      const auto hookCalls = fp.hooks.calls.size();
      const auto sends = sent().size();
      serverSends(message);
      const auto all = sent();
      ASSERT_EQ(all.size(), sends + 1) << message.substr(0, 10);
      EXPECT_EQ(all.back(), " 25|") << message.substr(0, 10);
      EXPECT_EQ(app.globals().WorkstationLocked, locked);
      EXPECT_EQ(app.session().wsState, before.wsState);
      EXPECT_EQ(app.session().oldWsState, before.oldWsState);
      EXPECT_EQ(app.session().currentUser, before.currentUser);
      EXPECT_EQ(app.session().Balance, before.Balance);
      EXPECT_EQ(mainView().navigations.size(), navigations);
      EXPECT_EQ(fp.hooks.calls.size(), hookCalls);
    }
  }
}

// The server repeats its state every few seconds, mostly unchanged. A repeat
// costs the window nothing (no page script, no caption, no window or hook
// call) and is answered with its ping; a figure that changed is written
// alone, and a new document, which shows what the server put in it, gets
// every figure once more.
TEST_F(AppTest, ARepeatedStateCostsTheWindowNothing) {
  start();
  const std::map<std::string, std::string> labels = {{"lblElapsedTime", "?"}, {"lblAmount", "?"}, {"lblBalance", "?"}};
  for (const char* state : {kLocked, kSession}) {
    serverSends(state);
    mainView().completeNavigation({}, labels);
    serverSends(state);
    const auto edits = mainView().edits, captions = mainView().captions;
    const auto windowCalls = fp.windows.calls.size(), hookCalls = fp.hooks.calls.size(), sends = sent().size();
    serverSends(state);
    serverSends(state);
    EXPECT_EQ(mainView().edits, edits) << state;
    EXPECT_EQ(mainView().captions, captions) << state;
    EXPECT_EQ(fp.windows.calls.size(), windowCalls) << state;
    EXPECT_EQ(fp.hooks.calls.size(), hookCalls) << state;
    EXPECT_EQ(sent(), [&] {
      auto expected = sent();
      expected.resize(sends);
      expected.insert(expected.end(), 2, " 25|");
      return expected;
    }()) << state;
  }

  // A minute later: the elapsed time, the amount, the remaining time and
  // money, the total billed and the balance changed; the rest did not.
  const auto edits = mainView().edits, captions = mainView().captions;
  serverSends("0|1001|pw|60|2.5|10:00|0:06|3|0.30|1|0|1|54|2.20|0.30|2.5|2.20|");
  EXPECT_EQ(mainView().edits, edits + 6);
  EXPECT_EQ(mainView().captions, captions + 1);
  EXPECT_EQ(mainView().caption, "OV  <0.30> <0:06>");
  EXPECT_EQ(mainView().elements.at("lblElapsedTime"), "0:06");
  EXPECT_EQ(mainView().elements.at("lblBalance"), "2.20");

  mainView().completeNavigation({}, labels);  // the page was loaded again
  serverSends("0|1001|pw|60|2.5|10:00|0:06|3|0.30|1|0|1|54|2.20|0.30|2.5|2.20|");
  EXPECT_EQ(mainView().edits, edits + 6 + 8);
  EXPECT_EQ(mainView().captions, captions + 1);
  EXPECT_EQ(mainView().elements.at("lblAmount"), "0.30");
}

// A state message without its final bar waits for the link's quiet time (its
// last field may still grow), but a lock it carries does not: the desktop is
// covered when the message arrives, and the rest of the lock follows with it.
// A cover put up for a message that is then dropped comes down again.
TEST_F(AppTest, ALockCarriedByAWaitingStateMessageCoversAtOnce) {
  start();
  serverSends(kSession);
  ASSERT_FALSE(app.globals().WorkstationLocked);
  const std::string waiting = std::string(kLocked).substr(0, std::string(kLocked).size() - 1);
  auto receive = [&](const std::string& text) {
    std::string coded = text;
    EncodeText(coded);
    fp.socket.receive(coded);
  };
  const auto sends = sent().size();
  receive(waiting);
  EXPECT_TRUE(mainView().covering);
  EXPECT_FALSE(app.globals().WorkstationLocked);
  EXPECT_EQ(sent().size(), sends) << "processed before the quiet time";
  fp.loop.advance(Connection::kQuietMs);
  EXPECT_TRUE(mainView().covering);
  EXPECT_TRUE(app.globals().WorkstationLocked);
  EXPECT_EQ(sent().back(), " 25|");

  // Unlocking waits for the whole message.
  receive(std::string(kSession).substr(0, std::string(kSession).size() - 1));
  EXPECT_TRUE(mainView().covering);
  fp.loop.advance(Connection::kQuietMs);
  EXPECT_FALSE(mainView().covering);
  EXPECT_FALSE(app.globals().WorkstationLocked);

  // Dropped: what follows the waiting message makes it longer than a message
  // may be. The next message that is processed takes the cover down.
  receive(waiting);
  EXPECT_TRUE(mainView().covering);
  std::string rest(kMaxMessageLength, 'x');
  EncodeText(rest);
  fp.socket.receive(rest.substr(1));  // its pairs, without a multiplier: more of the same message
  fp.loop.advance(Connection::kQuietMs);
  EXPECT_FALSE(app.globals().WorkstationLocked);
  serverSends(kSession);
  EXPECT_FALSE(mainView().covering);
  EXPECT_FALSE(app.globals().WorkstationLocked);
}

// The empty message on the wire is its multiplier byte alone.
TEST_F(AppTest, TheLoneMultiplierByteIsAnsweredWithAPing) {
  start();
  serverSends(kLocked);
  std::string coded;
  EncodeText(std::string_view(), coded);
  ASSERT_EQ(coded.size(), 1u);
  const auto sends = sent().size();
  fp.socket.receive(coded);
  fp.loop.advance(Connection::kQuietMs);
  EXPECT_EQ(sent().size(), sends + 1);
  EXPECT_EQ(sent().back(), " 25|");
}

// Staff close the client from the lock screen: on a guarded PC the password
// page comes first, even when the café turned security off, and only the
// guard's yes closes.
TEST_F(AppTest, ClosingFromTheLockScreenTakesTheGuardsYes) {
  start();
  serverSends(kLocked);
  serverSends("35|0|pw|0|");  // the café's security off
  mainView().completeNavigation();
  ClickSnapshot close;
  close.path = {{"cmdCloseWorkstation", {}}, {"WorkstationObject", {}}};
  mainView().click(close);
  fake::FakeFormView* dialog = fp.ui.view(FormKind::HtmlMessage);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->navigations.back().url, "/opt/ovclient/wsSecurityOptions.htm");
  dialog->completeNavigation();
  ClickSnapshot warning;
  warning.path = {{"cmdSecurityOptions", {}}, {"WorkstationObject", {}}};
  dialog->click(warning);
  EXPECT_EQ(dialog->navigations.back().url, "/opt/ovclient/wsPassword.htm");
  dialog->completeNavigation();
  ClickSnapshot typed;
  typed.path = {{"cmdSecureClose", {}}, {"WorkstationObject", {}}};
  typed.fields = {{"txtSecurityPassword", "nope"}};
  dialog->click(typed);
  fp.guard.answerChecks();
  EXPECT_TRUE(app.globals().WorkstationLocked);
  typed.fields = {{"txtSecurityPassword", "pw"}};
  dialog->click(typed);
  EXPECT_THROW(fp.guard.answerChecks(), ProgramEnded);
  EXPECT_EQ(fp.loop.exitCode(), 0);
  EXPECT_EQ(std::count(fp.guard.calls.begin(), fp.guard.calls.end(), "check close"), 2);
  EXPECT_EQ(std::count(fp.guard.calls.begin(), fp.guard.calls.end(), "close asked"), 0);
}

// The network settings: the password for them, then the window, whose OK
// hands the four values to the guard.
TEST_F(AppTest, TheNetworkSettingsWindowOpensAfterThePasswordForIt) {
  start();
  serverSends(kLocked);
  serverSends("35|-1|pw|0|");
  mainView().completeNavigation();
  ClickSnapshot open;
  open.path = {{"cmdNetConfig", {}}, {"WorkstationObject", {}}};
  mainView().click(open);
  EXPECT_EQ(fp.ui.view(FormKind::NetConfig), nullptr);  // not before the password
  fake::FakeFormView* dialog = fp.ui.view(FormKind::HtmlMessage);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->navigations.back().url, "/opt/ovclient/wsPassword.htm");
  dialog->completeNavigation();
  ClickSnapshot typed;
  typed.path = {{"cmdSecureClose", {}}, {"WorkstationObject", {}}};
  typed.fields = {{"txtSecurityPassword", "pw"}};
  dialog->click(typed);
  fp.guard.answerChecks();
  EXPECT_EQ(fp.guard.calls.back(), "check settings");
  fake::FakeFormView* window = fp.ui.view(FormKind::NetConfig);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->visible());
  EXPECT_FALSE(dialog->visible());
  EXPECT_TRUE(app.globals().WorkstationLocked);  // the client goes on
  window->fields = {{"txtServerName", "10.0.0.9"}, {"txtHttpPort", "80"}, {"txtTCPIpPort", "9678"},
                    {"txtWorkstationName", "PC-02"}};
  fp.guard.calls.clear();
  window->events()->onButton("cmdOK");
  EXPECT_EQ(fp.guard.calls, (std::vector<std::string>{"save NetConfig Server 10.0.0.9", "save NetConfig HttpPort 80",
                                                      "save NetConfig Port 9678",
                                                      "save NetConfig WorkstationName PC-02"}));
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
