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
