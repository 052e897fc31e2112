/*
 * Exercises QtTcpSocket against a loopback QTcpServer, with a recording TcpSocketEvents that
 * checks the order and count of connect, data, close, error and send-complete events. The
 * Connected fixture starts each of its tests with an open socket and the server's accepted peer.
 * Other tests connect to a closed port, a host name or an unknown host. The Sender tests keep one
 * message in flight at a time and check that no completion is raised inside send() or inside
 * another event, both behind a full kernel buffer and when answers are sent from the receive
 * handler.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <deque>

#include "platform/qt/qt_tcp_socket.h"
#include "wait.h"

namespace ov::qt {
namespace {

using test::drainEvents;
using test::waitUntil;

// Stores event names in arrival order so tests can compare whole sequences. Data is appended
// across calls because the peer's writes may arrive split or merged.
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
      // Only the most recently accepted connection is kept in peer, and everything it sends is
      // appended to received.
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
    // The client's connect event and the server's accepted peer can come in either order, so the
    // wait requires both.
    ASSERT_TRUE(waitUntil([&] { return events.count("connect") == 1 && server.peer; }));
  }
};

TEST_F(Connected, GreetsAndReceivesWithSendComplete) {
  EXPECT_TRUE(socket.isOpen());
  EXPECT_EQ(socket.localIp(), "127.0.0.1");
  EXPECT_FALSE(socket.localHostName().empty());

  // The length-taking std::string constructor keeps the embedded NUL, so all five bytes are sent.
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
  // The flush between the writes lets them reach the socket as separate reads, which checks that
  // the socket appends the second chunk rather than replacing the first.
  server.peer->flush();
  server.peer->write("two");
  ASSERT_TRUE(waitUntil([&] { return events.data.size() == 6; }));
  EXPECT_EQ(events.data, "onetwo");
}

TEST_F(Connected, TwoSendsBothReachThePeer) {
  EXPECT_TRUE(socket.send("first"));
  EXPECT_TRUE(socket.send("second"));
  ASSERT_TRUE(waitUntil([&] { return server.received == "firstsecond"; }));
  // Two sends may be reported by a single completion, so only one is required.
  ASSERT_TRUE(waitUntil([&] { return events.count("sent") >= 1; }));
}

TEST_F(Connected, PeerCloseRaisesCloseOnceAndNoError) {
  server.peer->disconnectFromHost();
  ASSERT_TRUE(waitUntil([&] { return events.count("close") == 1; }));
  // Queued events are run first, so a second close or a late error would be counted before the
  // checks below.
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
  // A close the owner asks for raises no event, so the list still holds only the first connect.
  EXPECT_EQ(events.events, (std::vector<std::string>{"connect"}));
  EXPECT_EQ(socket.localIp(), "");

  socket.connect("127.0.0.1", server.port());
  ASSERT_TRUE(waitUntil([&] { return events.count("connect") == 2; }));
}

TEST(QtTcpSocket, RefusedConnectionRaisesOneError) {
  std::uint16_t closedPort;
  {
    // The server is destroyed when this block ends, so nothing listens on its port when the socket
    // connects.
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
  // Listening on every address lets "localhost" connect whichever loopback address it resolves to.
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
  // The .invalid top-level domain never resolves, so the lookup is certain to fail.
  socket.connect("no-such-host.invalid", 9678);
  ASSERT_TRUE(waitUntil([&] { return events.count("error") == 1; }));
  drainEvents();
  EXPECT_EQ(events.events, (std::vector<std::string>{"error"}));
  EXPECT_EQ(events.errorNumber, 11001);
}

// Keeps one message in flight, as the link does: the next one is handed over
// when the last one is complete. It answers each "?" that arrives with a
// message of its own, and notes any completion raised where the link could
// not take it: inside send(), or inside another of the socket's events.
struct Sender : TcpSocketEvents {
  QtTcpSocket& socket;
  std::deque<std::string> queue;
  std::string handedOver;
  int inFlight = 0;
  int completions = 0;
  int nested = 0;     // completions raised inside send() or another event
  // Depth of onDataArrival calls in progress. A completion that arrives while it is non-zero
  // counts as nested.
  int inEvent = 0;
  bool inSend = false;
  int answers = 0;

  explicit Sender(QtTcpSocket& s) : socket(s) {}
  void send(std::string message) {
    queue.push_back(std::move(message));
    next();
  }
  // The front message is handed over only when none is in flight. inSend brackets the socket's
  // send, so a completion raised synchronously inside it is counted as nested. The message is
  // popped only after send() returns.
  void next() {
    if (inFlight > 0 || queue.empty()) return;
    inSend = true;
    ASSERT_TRUE(socket.send(queue.front()));
    inSend = false;
    handedOver += queue.front();
    queue.pop_front();
    ++inFlight;
  }
  void onConnect() override {}
  void onDataArrival(std::string bytes) override {
    ++inEvent;
    for (char c : bytes)
      if (c == '?') send("answer " + std::to_string(answers++) + ";");
    --inEvent;
  }
  void onClose() override {}
  void onError(int, const std::string&) override {}
  void onSendComplete() override {
    // Each completion frees the single slot and hands over the next queued message at once, and
    // this chain drains the whole queue.
    if (inSend || inEvent > 0) ++nested;
    ++completions;
    --inFlight;
    next();
  }
};

// Returns exactly size bytes: the index in angle brackets, padded with a letter that cycles with
// i. numbered(27, 8) gives "<27>bbbb".
std::string numbered(int i, std::size_t size) {
  std::string m = "<" + std::to_string(i) + ">";
  m.resize(size, static_cast<char>('a' + i % 26));
  return m;
}

TEST(QtTcpSocket, OneMessageInFlightGetsThroughAFullBufferWholeAndInOrder) {
  Server server;
  // A small receive window, so that the sender's kernel buffer fills up.
  const int small = 16 * 1024;
  // Set on the listening socket so that the connection it accepts starts with the small buffer.
  ASSERT_EQ(setsockopt(static_cast<int>(server.server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small,
                       sizeof small), 0);
  QtTcpSocket socket;
  Sender sender(socket);
  socket.setEvents(&sender);
  socket.connect("127.0.0.1", server.port());
  ASSERT_TRUE(waitUntil([&] { return server.peer != nullptr; }));
  // The peer reads nothing at first: Qt keeps no more than this for it.
  server.peer->setReadBufferSize(small);
  QObject::disconnect(server.peer, &QTcpSocket::readyRead, nullptr, nullptr);

  // 8000 messages of 1000 bytes is 8,000,000 bytes, far more than the shrunken buffers hold, so
  // sending has to stall.
  const int count = 8000;
  std::string expected;
  for (int i = 0; i < count; ++i) {
    expected += numbered(i, 1000);
    sender.send(numbered(i, 1000));
  }
  // Stuck behind the full buffer, with a message in flight, not jammed.
  ASSERT_TRUE(waitUntil([&] { return sender.completions > 0; }));
  // After the stall settles, the completion count must not change over a further 200 ms. One
  // message must still be in flight rather than lost.
  test::settle(300);
  const int stalledAt = sender.completions;
  test::settle(200);
  EXPECT_EQ(sender.completions, stalledAt);
  EXPECT_LT(sender.completions, count);
  EXPECT_EQ(sender.inFlight, 1);

  // Now a slow reader: a little at a time.
  QByteArray received;
  QTimer reader;
  // Reads at most 256 KiB every 2 ms, so buffer space frees up gradually and sending resumes in
  // many steps.
  QObject::connect(&reader, &QTimer::timeout, [&] { received += server.peer->read(256 * 1024); });
  reader.start(2);
  ASSERT_TRUE(waitUntil([&] { return received.size() >= static_cast<qsizetype>(expected.size()); }));
  ASSERT_TRUE(waitUntil([&] { return sender.completions == count; }));
  EXPECT_EQ(received.size(), static_cast<qsizetype>(expected.size()));
  EXPECT_TRUE(received == QByteArray::fromStdString(expected)) << "bytes out of order or altered";
  // Every completion must have come from the event loop, never re-entrantly from send() or from a
  // receive event.
  EXPECT_EQ(sender.nested, 0);
  EXPECT_EQ(sender.inFlight, 0);
}

TEST(QtTcpSocket, AnswersSentFromTheReceiveEventAllArriveInOrder) {
  Server server;
  QtTcpSocket socket;
  Sender sender(socket);
  socket.setEvents(&sender);
  socket.connect("127.0.0.1", server.port());
  ASSERT_TRUE(waitUntil([&] { return server.peer != nullptr; }));
  // Questions back to back, and in bursts, so that answers meet one in flight.
  const int count = 2000;
  // Questions go out in chunks of 50. Events are drained at i = 0, 200, 400 and so on, so some
  // answers start while others are still queued.
  for (int i = 0; i < count; i += 50) {
    server.peer->write(QByteArray(50, '?'));
    server.peer->flush();
    if (i % 200 == 0) test::drainEvents();
  }
  std::string expected;
  // The sender numbers its answers in the order it reads the "?" characters, so in-order delivery
  // yields exactly this string.
  for (int i = 0; i < count; ++i) expected += "answer " + std::to_string(i) + ";";
  ASSERT_TRUE(waitUntil([&] { return server.received.size() >= static_cast<qsizetype>(expected.size()); }));
  ASSERT_TRUE(waitUntil([&] { return sender.completions == count; }));
  EXPECT_TRUE(server.received == QByteArray::fromStdString(expected));
  EXPECT_EQ(sender.nested, 0);
}

TEST(QtTcpSocket, SendWithoutConnectionFails) {
  QtTcpSocket socket;
  EXPECT_FALSE(socket.send("x"));
  EXPECT_FALSE(socket.isOpen());
}

}  // namespace
}  // namespace ov::qt
