#pragma once
// The client socket on QTcpSocket, raising the port's five events.
//
// A message is written straight to the kernel when nothing is waiting in
// Qt's buffer: an answer then leaves in the turn that read its question,
// without a second loop turn for the write notifier. Only what the kernel
// could not take goes through Qt's buffered path. Either way the events get
// exactly one "send complete" once everything handed over is written, and
// never from inside send() itself.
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
  // Runs one of the socket's events, then a completion owed by a direct
  // write made meanwhile.
  template <typename F>
  void raise(F&& event);
  // A direct write finished what was handed over: completes after the
  // event being raised, or in a turn of its own when there is none.
  void completionOwed();
  void completeOwed();
  // Bytes written to the kernel at once, without blocking.
  std::size_t writeNow(std::string_view bytes);

  QTcpSocket socket_;
  TcpSocketEvents* sink() const { return programEnding() ? nullptr : events_; }
  TcpSocketEvents* events_ = nullptr;
  bool connected_ = false;  // between onConnect and the end of the connection
  bool failed_ = false;     // this attempt or connection already raised its error
  bool owed_ = false;       // a direct write is waiting to be completed
  bool posted_ = false;     // a turn to complete it is asked for
  bool completing_ = false;  // completeOwed() is running
  int raising_ = 0;         // events being raised, nested
  int raisingLoopLevel_ = -1;  // the event loop level of the innermost one
};

// The Winsock number for a Qt socket error, as the server side knows them.
int winsockError(QAbstractSocket::SocketError error);

}  // namespace ov::qt
