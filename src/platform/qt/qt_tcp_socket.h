#pragma once
// The client socket on QTcpSocket, raising the port's five events.
#include <QTcpSocket>

#include "platform/ports/tcp_socket.h"
#include "platform/qt/qt_event_loop.h"

namespace ov::qt {

class QtTcpSocket : public TcpSocket {
 public:
  QtTcpSocket();
  ~QtTcpSocket() override;

  void setEvents(TcpSocketEvents* events) override { events_ = events; }
  void connect(const std::string& host, std::uint16_t port) override;
  void close() override;
  bool send(std::string_view bytes) override;
  bool isOpen() const override;
  std::string localHostName() const override;
  std::string localIp() const override;

 private:
  void onConnected();
  void onReadyRead();
  void onDisconnected();
  void onError(QAbstractSocket::SocketError error);
  void onBytesWritten();

  QTcpSocket socket_;
  TcpSocketEvents* sink() const { return programEnding() ? nullptr : events_; }
  TcpSocketEvents* events_ = nullptr;
  bool connected_ = false;  // between onConnect and the end of the connection
  bool failed_ = false;     // this attempt or connection already raised its error
};

// The Winsock number for a Qt socket error, as the server side knows them.
int winsockError(QAbstractSocket::SocketError error);

}  // namespace ov::qt
