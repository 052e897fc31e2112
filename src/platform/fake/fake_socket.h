#pragma once
// A scripted TCP socket: records connects and sent frames; the test raises
// the socket's events.
#include <string>
#include <vector>

#include "platform/ports/tcp_socket.h"

namespace ov::fake {

class FakeSocket : public TcpSocket {
 public:
  void setEvents(TcpSocketEvents* events) override { events_ = events; }
  void connect(const std::string& host, std::uint16_t port) override;
  void close() override;
  bool send(std::string_view bytes) override;
  bool isOpen() const override { return open_; }
  std::string localHostName() const override { return hostName; }
  std::string localIp() const override { return open_ ? ip : std::string(); }

  // Raising events as the network would.
  void acceptConnection();  // the pending connect succeeds
  void refuseConnection(int number = 10061);
  void receive(const std::string& bytes);
  void peerClose();
  void completeSend();

  struct Connect {
    std::string host;
    std::uint16_t port;
  };
  std::vector<Connect> connects;
  std::vector<std::string> sent;  // every frame handed over, as bytes
  int closes = 0;
  std::string hostName = "pc-07";
  std::string ip = "192.0.2.7";
  bool refuseSends = false;  // make send() fail even while open

 private:
  TcpSocketEvents* events_ = nullptr;
  bool open_ = false;
  bool connecting_ = false;
};

}  // namespace ov::fake
