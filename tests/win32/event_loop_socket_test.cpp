// The event loop and the Winsock socket under Wine, against a loopback peer
// on a thread of the test.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_tcp_socket.h"

namespace ov::win32 {
namespace {

// Pumps messages until `done` or 20 s passed.
bool pumpUntil(Win32EventLoop& loop, const std::function<bool()>& done, DWORD ms = 20000) {
  // The deadline is counted from the call, so a 20000 ms limit ends the wait about 20 s later,
  // however many passes it took.
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    // Waits up to 20 ms for any input, so the loop does not spin while still checking done() and
    // the clock often.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    loop.processEvents();
  }
  return true;
}

void pumpFor(Win32EventLoop& loop, DWORD ms) {
  // The predicate is never true, so this always runs the full time and returns after ms.
  pumpUntil(loop, [] { return false; }, ms);
}

TEST(Win32EventLoop, TimersFollowTheFormTimerRules) {
  Win32EventLoop loop;
  int fast = 0, never = 0, once = 0;
  // An enabled timer with interval 0 never fires; the never counter checks this together with the
  // disabled timer.
  auto zero = loop.createTimer(0, [&] { ++never; });
  zero->setEnabled(true);
  auto disabled = loop.createTimer(10, [&] { ++never; });
  auto ticking = loop.createTimer(10, [&] { ++fast; });
  ticking->setEnabled(true);
  std::unique_ptr<Timer> selfDestroying;
  selfDestroying = loop.createTimer(10, [&] {
    ++once;
    // Destroying the timer from inside its own handler must not crash, and once must stay at 1
    // afterwards.
    selfDestroying.reset();  // a handler may destroy its own timer
  });
  selfDestroying->setEnabled(true);
  ASSERT_TRUE(pumpUntil(loop, [&] { return fast >= 3 && once == 1; }));
  // Once disabled, the timer must not tick again; fast is compared after 200 ms of pumping.
  ticking->setEnabled(false);
  const int stoppedAt = fast;
  pumpFor(loop, 200);
  EXPECT_EQ(fast, stoppedAt);
  EXPECT_EQ(never, 0);
  EXPECT_EQ(once, 1);
  // Interval 0 does not clear enabled; the timer only stays silent.
  EXPECT_EQ(zero->interval(), 0);
  EXPECT_TRUE(zero->enabled());
  EXPECT_FALSE(disabled->enabled());
}

TEST(Win32EventLoop, PostedTasksRunInOrderFromTheLoop) {
  Win32EventLoop loop;
  std::vector<int> order;
  // post() never runs a task at once. A task posted from inside a running task goes after those
  // already queued, so the order is 1, 2, 3.
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
  });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(pumpUntil(loop, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // nowMs never goes backwards between two reads.
  const long long t = loop.nowMs();
  EXPECT_GE(loop.nowMs(), t);
}

// Counts each socket event and joins all arriving bytes, so data split over several arrivals
// compares as one string.
struct Recorder : TcpSocketEvents {
  int connects = 0, closes = 0, sent = 0;
  std::vector<int> errors;
  std::string data;
  void onConnect() override { ++connects; }
  void onDataArrival(std::string bytes) override { data += bytes; }
  void onClose() override { ++closes; }
  void onError(int number, const std::string&) override { errors.push_back(number); }
  void onSendComplete() override { ++sent; }
};

// A listening socket on 127.0.0.1 with one peer, served from a thread.
struct Peer {
  SOCKET listener = INVALID_SOCKET, client = INVALID_SOCKET;
  std::uint16_t port = 0;
  Peer() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0 from the zero-initialization, so the system picks a free port, which
    // getsockname reads back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    int size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
  }
  // Each Peer makes one WSAStartup and undoes it here with one WSACleanup.
  ~Peer() {
    if (client != INVALID_SOCKET) closesocket(client);
    closesocket(listener);
    WSACleanup();
  }
  // accept blocks until the client connects, so tests call it from a thread of their own while the
  // loop is pumped.
  void accept() { client = ::accept(listener, nullptr, nullptr); }
  // Reads until n bytes have come, or until recv reports a close or an error, in which case fewer
  // bytes are returned.
  std::string receive(std::size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
      const int r = recv(client, buf, sizeof buf, 0);
      if (r <= 0) break;
      out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
  }
};

TEST(Win32TcpSocket, ConnectsReadsWritesAndSeesThePeerClose) {
  Win32EventLoop loop;
  AnsiText text;
  Win32TcpSocket socket(loop, text);
  Recorder events;
  socket.setEvents(&events);
  Peer peer;
  // send refuses data before a connection exists and returns false.
  EXPECT_FALSE(socket.send("early"));  // not connected yet
  std::thread acceptor([&] { peer.accept(); });
  socket.connect("127.0.0.1", peer.port);
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.connects == 1; }));
  acceptor.join();
  EXPECT_TRUE(socket.isOpen());
  EXPECT_EQ(socket.localIp(), "127.0.0.1");
  EXPECT_FALSE(socket.localHostName().empty());

  // Large enough that Winsock may take it in parts.
  const std::string big(512 * 1024, 'x');
  std::string got;
  // The peer reads on its own thread while the loop is pumped; a 512 KiB send may only finish once
  // the other side drains it.
  std::thread reader([&] { got = peer.receive(big.size() + 3); });
  ASSERT_TRUE(socket.send(big));
  ASSERT_TRUE(socket.send("end"));
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.sent >= 1 && !got.empty(); }));
  reader.join();
  EXPECT_EQ(got, big + "end");

  ::send(peer.client, "hello|", 6, 0);
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.data == "hello|"; }));
  ::send(peer.client, "last", 4, 0);
  closesocket(peer.client);
  peer.client = INVALID_SOCKET;
  // Bytes the peer sent just before closing must arrive through onDataArrival before onClose.
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.closes == 1; }));
  EXPECT_EQ(events.data, "hello|last");  // what came before the close is read first
  EXPECT_FALSE(socket.isOpen());
  EXPECT_TRUE(events.errors.empty());
  socket.close();  // harmless when closed already
}

TEST(Win32TcpSocket, ARefusedConnectionAndAnUnknownHostAreErrors) {
  Win32EventLoop loop;
  AnsiText text;
  Win32TcpSocket socket(loop, text);
  Recorder events;
  socket.setEvents(&events);
  std::uint16_t port;
  {
    // When this scope ends the listener is closed, so the port has no listener and connecting is
    // refused.
    Peer closed;  // a port nobody listens on any more
    port = closed.port;
  }
  socket.connect("127.0.0.1", port);
  ASSERT_TRUE(pumpUntil(loop, [&] { return !events.errors.empty(); }));
  EXPECT_EQ(events.errors.front(), WSAECONNREFUSED);
  // A name under .invalid does not resolve, so the failure to look it up comes through onError
  // too, never through onConnect or onClose.
  socket.connect("no-such-host.invalid", 9678);
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.errors.size() == 2; }));
  EXPECT_EQ(events.connects, 0);
  EXPECT_EQ(events.closes, 0);
}

TEST(Win32TcpSocket, ASocketGoneBeforeItsNewsRunsHearsNothing) {
  Win32EventLoop loop;
  AnsiText text;
  Recorder events;
  {
    Win32TcpSocket socket(loop, text);
    socket.setEvents(&events);
    // The lookup's failure is queued in the loop, and the socket is destroyed before the loop runs
    // it.
    socket.connect("no-such-host.invalid", 9678);  // its failure waits in the loop
  }
  pumpFor(loop, 200);
  EXPECT_TRUE(events.errors.empty());
}

TEST(Win32TcpSocket, OurOwnCloseRaisesNoEvent) {
  Win32EventLoop loop;
  AnsiText text;
  Win32TcpSocket socket(loop, text);
  Recorder events;
  socket.setEvents(&events);
  Peer peer;
  std::thread acceptor([&] { peer.accept(); });
  socket.connect("127.0.0.1", peer.port);
  ASSERT_TRUE(pumpUntil(loop, [&] { return events.connects == 1; }));
  acceptor.join();
  ::send(peer.client, "x", 1, 0);
  // The byte the peer sent is still unread when the socket is closed; after our own close neither
  // it, onClose nor an error may reach the events.
  socket.close();
  pumpFor(loop, 200);
  EXPECT_EQ(events.closes, 0);
  EXPECT_TRUE(events.errors.empty());
  EXPECT_EQ(events.data, "");
}

}  // namespace
}  // namespace ov::win32
