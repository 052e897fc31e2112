#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "platform/qt/qt_tcp_socket.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::drainEvents;
using test::waitUntil;

struct Recorder : TcpSocketEvents {
  std::vector<std::string> events;
  std::string data;
  int errorNumber = 0;
  std::string errorText;

  void onConnect() override { events.push_back("connect"); }
  void onDataArrival(std::string bytes) override {
    events.push_back("data");
    data += bytes;
  }
  void onClose() override { events.push_back("close"); }
  void onError(int number, const std::string& description) override {
    events.push_back("error");
    errorNumber = number;
    errorText = description;
  }
  void onSendComplete() override { events.push_back("sent"); }
  int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

// A loopback server that keeps the connection it accepts.
struct Server {
  QTcpServer server;
  QTcpSocket* peer = nullptr;
  QByteArray received;

  explicit Server(const QHostAddress& address = QHostAddress::LocalHost) {
    EXPECT_TRUE(server.listen(address));
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      peer = server.nextPendingConnection();
      QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
    });
  }
  std::uint16_t port() const { return server.serverPort(); }
};

struct Connected : ::testing::Test {
  Server server;
  Recorder events;
  QtTcpSocket socket;

  void SetUp() override {
    socket.setEvents(&events);
    socket.connect("127.0.0.1", server.port());
    ASSERT_TRUE(waitUntil([&] { return events.count("connect") == 1 && server.peer; }));
  }
};

TEST_F(Connected, GreetsAndReceivesWithSendComplete) {
  EXPECT_TRUE(socket.isOpen());
  EXPECT_EQ(socket.localIp(), "127.0.0.1");
  EXPECT_FALSE(socket.localHostName().empty());

  ASSERT_TRUE(socket.send(std::string("\x7F\x30\x4F\0\xFE", 5)));
  ASSERT_TRUE(waitUntil([&] { return server.received.size() == 5 && events.count("sent") >= 1; }));
  EXPECT_EQ(server.received, QByteArray("\x7F\x30\x4F\0\xFE", 5));  // bytes as given, NUL included

  server.peer->write("\x7F\x01\x02");
  ASSERT_TRUE(waitUntil([&] { return events.data.size() == 3; }));
  EXPECT_EQ(events.data, "\x7F\x01\x02");
  EXPECT_EQ(events.count("error"), 0);
}

TEST_F(Connected, TwoWritesOfThePeerAllArrive) {
  server.peer->write("one");
  server.peer->flush();
  server.peer->write("two");
  ASSERT_TRUE(waitUntil([&] { return events.data.size() == 6; }));
  EXPECT_EQ(events.data, "onetwo");
}

TEST_F(Connected, TwoSendsBothReachThePeer) {
  EXPECT_TRUE(socket.send("first"));
  EXPECT_TRUE(socket.send("second"));
  ASSERT_TRUE(waitUntil([&] { return server.received == "firstsecond"; }));
  ASSERT_TRUE(waitUntil([&] { return events.count("sent") >= 1; }));
}

TEST_F(Connected, PeerCloseRaisesCloseOnceAndNoError) {
  server.peer->disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return events.count("close") == 1; }));
  drainEvents();
  EXPECT_EQ(events.count("close"), 1);
  EXPECT_EQ(events.count("error"), 0);
  EXPECT_FALSE(socket.isOpen());
  EXPECT_FALSE(socket.send("late"));
}

TEST_F(Connected, OwnCloseRaisesNothingAndReconnectWorks) {
  socket.close();
  socket.close();  // harmless twice
  drainEvents();
  EXPECT_EQ(events.events, (std::vector<std::string>{"connect"}));
  EXPECT_EQ(socket.localIp(), "");

  socket.connect("127.0.0.1", server.port());
  ASSERT_TRUE(waitUntil([&] { return events.count("connect") == 2; }));
}

TEST(QtTcpSocket, RefusedConnectionRaisesOneError) {
  std::uint16_t closedPort;
  {
    Server gone;
    closedPort = gone.port();
  }
  Recorder events;
  QtTcpSocket socket;
  socket.setEvents(&events);
  socket.connect("127.0.0.1", closedPort);
  ASSERT_TRUE(waitUntil([&] { return events.count("error") == 1; }));
  drainEvents();
  EXPECT_EQ(events.events, (std::vector<std::string>{"error"}));
  EXPECT_EQ(events.errorNumber, 10061);
  EXPECT_FALSE(events.errorText.empty());
}

TEST(QtTcpSocket, ResolvesHostNames) {
  Server server(QHostAddress::Any);
  Recorder events;
  QtTcpSocket socket;
  socket.setEvents(&events);
  socket.connect("localhost", server.port());
  ASSERT_TRUE(waitUntil([&] { return !events.events.empty(); }));
  EXPECT_EQ(events.events, (std::vector<std::string>{"connect"}));
}

TEST(QtTcpSocket, UnknownHostRaisesOneError) {
  Recorder events;
  QtTcpSocket socket;
  socket.setEvents(&events);
  socket.connect("no-such-host.invalid", 9678);
  ASSERT_TRUE(waitUntil([&] { return events.count("error") == 1; }));
  drainEvents();
  EXPECT_EQ(events.events, (std::vector<std::string>{"error"}));
  EXPECT_EQ(events.errorNumber, 11001);
}

TEST(QtTcpSocket, SendWithoutConnectionFails) {
  QtTcpSocket socket;
  EXPECT_FALSE(socket.send("x"));
  EXPECT_FALSE(socket.isOpen());
}

}  // namespace
}  // namespace ov::qt
