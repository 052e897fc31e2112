// The whole client core on Qt's event loop and a real TCP socket, against a
// loopback café link in the same process. The other ports are the fakes, so
// no display and no browser are needed.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/app.h"
#include "link_server.h"
#include "platform/fake/fake_platform.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_tcp_socket.h"

namespace ov::qtapp {
namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

void drain() {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

constexpr const char* kNetConfig = "SOFTWARE\\OrvaneSoft\\Orvane\\2003\\NetConfig";

struct RealLink : ::testing::Test {
  fake::FakePlatform fake;
  qt::QtEventLoop loop;
  qt::QtTcpSocket socket;
  Platform platform{loop,          socket,        fake.registry, fake.windows, fake.ui,     fake.shellWindows,
                    fake.xml,      fake.processes, fake.power,   fake.hooks,   fake.system, fake.log, fake.guard};
  LinkPeer server;
  std::unique_ptr<App> app;

  void configure(quint16 port) {
    fake.registry.createKey(RegRoot::LocalMachine, kNetConfig, nullptr);
    auto set = [&](const char* name, const std::string& value) {
      fake.registry.setValue(RegRoot::LocalMachine, kNetConfig, name, RegValue::text(value));
    };
    set("Server", "127.0.0.1");
    set("Port", std::to_string(port));
    set("HttpPort", "28080");
    set("WorkstationName", "PC-01");
  }
  void start(quint16 port) {
    configure(port);
    app = std::make_unique<App>(platform);
    app->Main();
    app->connection().Reconnect();  // what the main window's first activation does
  }
  int count(const std::string& text) const {
    const auto& r = server.received();
    return static_cast<int>(std::count(r.begin(), r.end(), text));
  }
  SessionRecord& session() { return app->session(); }
};

TEST_F(RealLink, GreetsFirstThenAnswersTheStateMessageWithAckAndPing) {
  start(server.port());
  ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
  EXPECT_EQ(server.received().front(), "5|PC-01|PC-07|127.0.0.1|");
  EXPECT_TRUE(session().SocketConnection);
  EXPECT_EQ(session().wsState, -1);

  server.send(stateMessage(0));
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 1 && count("36|") == 1; }));
  EXPECT_EQ(server.received(), (std::vector<std::string>{"5|PC-01|PC-07|127.0.0.1|", "36|", " 25|"}));
  EXPECT_EQ(session().wsState, 0);

  // A later state message of the same connection is answered by the ping only.
  server.send(stateMessage(2));
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 2; }));
  EXPECT_EQ(count("36|"), 1);
  EXPECT_EQ(session().wsState, 2);
}

TEST_F(RealLink, AfterTheServerClosesTheClientReconnectsOnTheNextTick) {
  start(server.port());
  ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
  server.send(stateMessage(0));
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 1; }));

  server.closePeer();
  ASSERT_TRUE(waitUntil([&] { return !session().SocketConnection; }));
  EXPECT_EQ(session().wsState, -1);
  drain();
  EXPECT_EQ(server.connections(), 1) << "no new attempt before the reconnect timer ticks";

  app->connection().tmrReconnect_Timer();
  ASSERT_TRUE(waitUntil([&] { return server.connections() == 2 && count("5|PC-01|PC-07|127.0.0.1|") == 2; }));

  // The new connection counts as a first one: its state message is acknowledged again.
  server.send(stateMessage(0));
  ASSERT_TRUE(waitUntil([&] { return count("36|") == 2 && count(" 25|") == 2; }));
  EXPECT_EQ(session().wsState, 0);
}

std::string coded(std::string text) {
  EncodeText(text);
  return text;
}

// A burst of coded messages written in two parts, the second only after the
// client has read the first: TCP cut the burst at `cut`.
void sendCut(LinkPeer& server, SessionRecord& session, const std::string& burst, std::size_t cut) {
  session.Timer = 99;  // a read sets it back to 0
  server.sendBytes(burst.substr(0, cut));
  ASSERT_TRUE(waitUntil([&] { return session.Timer == 0; }));
  server.sendBytes(burst.substr(cut));
}

struct CutBursts : RealLink {
  void SetUp() override {
    start(server.port());
    // A generous quiet time: a slow machine must not end a message between the two parts.
    app->connection().setQuietTime(1000);
    ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
  }
};

TEST_F(CutBursts, ALanguageCutOnAPairBoundaryAfterAnOddMessageStoresEveryWord) {
  std::string words = "23|120|7|3|";
  for (int i = 1; i <= 120; ++i) words += std::to_string(1000 + i) + "|word" + std::to_string(i) + "|";
  const std::string burst = coded("17|x|") + coded(words);
  const std::size_t cut = 11 + 1 + 2 * 100;  // even, after 100 characters of the second message
  ASSERT_EQ(coded("17|x|").size(), 11u);
  sendCut(server, session(), burst, cut);

  Settings settings(fake.registry, fake.log);
  ASSERT_TRUE(waitUntil([&] { return settings.GetSetting("OVLang", "LangWords", " 1120").has_value(); }));
  for (int i = 1; i <= 120; ++i)
    EXPECT_EQ(settings.GetSetting("OVLang", "LangWords", " " + std::to_string(1000 + i)), "word" + std::to_string(i));
  EXPECT_FALSE(fake.log.contains("dropped"));
}

TEST_F(CutBursts, AUrlListCutOnAPairBoundaryLeavesTheFollowingStateIntact) {
  const std::string state = "0|ana|pw|60|2.5|10:00|0:05|3|0.25|1|1|1|55|2.25|0.25|2.5|2.25|";
  server.send(state);
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 1; }));
  ASSERT_EQ(session().wsState, 1);

  std::string urls = "31|40|";
  for (int i = 1; i <= 40; ++i) urls += "blocked" + std::to_string(i) + ".example|";
  const std::string burst = coded(urls) + coded(state);
  sendCut(server, session(), burst, 1 + 2 * 300);
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 2; }));
  EXPECT_EQ(app->workstation().urlFilter.DisallowedUrls().size(), 40u);
  EXPECT_EQ(session().wsState, 1);
  EXPECT_EQ(session().currentUser, "ana");
  EXPECT_EQ(session().Balance, "2.25");
}

TEST_F(RealLink, ShortMessagesAreAnsweredButNeitherLockNorWipeARunningSession) {
  start(server.port());
  ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
  server.send("0|ana|pw|60|2.5|10:00|0:05|3|0.25|1|1|1|55|2.25|0.25|2.5|2.25|");
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 1; }));
  for (const char* shortOne : {"", "0|bo|", "x|y|"}) server.send(shortOne);
  server.send("17|");  // processed after them
  ASSERT_TRUE(waitUntil([&] { return fake.log.contains("without the state field"); }));
  ASSERT_TRUE(waitUntil([&] { return count(" 25|") == 4; }));  // one ping each
  drain();
  EXPECT_EQ(session().wsState, 1);
  EXPECT_EQ(session().currentUser, "ana");
  EXPECT_EQ(count(" 25|"), 4);
}

TEST_F(RealLink, ARefusedConnectionIsRetriedOnTheNextTick) {
  QTcpServer probe;  // takes a free port, then lets it go: nothing listens there
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 refused = probe.serverPort();
  probe.close();

  start(refused);
  ASSERT_TRUE(waitUntil([&] { return fake.log.contains("socket error"); }));
  EXPECT_FALSE(session().SocketConnection);
  EXPECT_EQ(session().wsState, -1);

  LinkPeer revived(refused);
  ASSERT_EQ(revived.port(), refused);
  app->connection().tmrReconnect_Timer();
  ASSERT_TRUE(waitUntil([&] { return !revived.received().empty(); }));
  EXPECT_EQ(revived.received().front(), "5|PC-01|PC-07|127.0.0.1|");
  EXPECT_TRUE(session().SocketConnection);
}

}  // namespace
}  // namespace ov::qtapp

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
