#include "platform/qt/qt_tcp_socket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QThread>

#include <sys/socket.h>

#include <cerrno>

#include "platform/qt/ansi_text.h"

namespace ov::qt {

int winsockError(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    default: return 10000 + static_cast<int>(error);
  }
}

QtTcpSocket::QtTcpSocket() {
  QObject::connect(&socket_, &QTcpSocket::connected, [this] { onConnected(); });
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { onReadyRead(); });
  QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { onDisconnected(); });
  QObject::connect(&socket_, &QTcpSocket::errorOccurred,
                   [this](QAbstractSocket::SocketError e) { onError(e); });
  QObject::connect(&socket_, &QTcpSocket::bytesWritten, [this](qint64) { onBytesWritten(); });
}

QtTcpSocket::~QtTcpSocket() {
  events_ = nullptr;
  socket_.disconnect();
  socket_.abort();
}

void QtTcpSocket::connect(const std::string& host, std::uint16_t port) {
  close();
  failed_ = false;
  socket_.connectToHost(fromAnsi(host), port);
}

void QtTcpSocket::close() {
  // Our own close raises no event.
  connected_ = false;
  failed_ = true;
  owed_ = false;
  socket_.abort();
}

bool QtTcpSocket::send(std::string_view bytes) {
  if (socket_.state() != QAbstractSocket::ConnectedState) return false;
  // Straight to the kernel only when nothing handed over earlier still waits
  // in Qt's buffer, so that the bytes keep their order.
  const std::size_t sent = socket_.bytesToWrite() == 0 ? writeNow(bytes) : 0;
  if (sent == bytes.size()) {
    completionOwed();
    return true;
  }
  const std::string_view rest = bytes.substr(sent);
  return socket_.write(rest.data(), static_cast<qint64>(rest.size())) == static_cast<qint64>(rest.size());
}

std::size_t QtTcpSocket::writeNow(std::string_view bytes) {
  const qintptr fd = socket_.socketDescriptor();
  if (fd < 0 || bytes.empty()) return 0;
  ssize_t n;
  do {
    n = ::send(static_cast<int>(fd), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // A full buffer or a failure writes nothing here: Qt's buffered path takes
  // the rest, and reports a failure as the socket's error.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

template <typename F>
void QtTcpSocket::raise(F&& event) {
  const int outerLevel = raisingLoopLevel_;
  raisingLoopLevel_ = QThread::currentThread()->loopLevel();
  ++raising_;
  event();
  --raising_;
  raisingLoopLevel_ = outerLevel;
  completeOwed();
}

void QtTcpSocket::completionOwed() {
  owed_ = true;
  // Sent from inside an event being raised (not from a nested event loop a
  // handler runs): completed as soon as that event returns.
  if (raising_ > 0 && QThread::currentThread()->loopLevel() == raisingLoopLevel_) return;
  if (posted_) return;
  posted_ = true;
  QMetaObject::invokeMethod(
      &socket_,
      [this] {
        posted_ = false;
        completeOwed();
      },
      Qt::QueuedConnection);
}

void QtTcpSocket::completeOwed() {
  if (completing_) return;  // the loop below goes on with it
  completing_ = true;
  // A completion may hand over the next message, which may be owed again.
  while (owed_) {
    owed_ = false;
    if (socket_.bytesToWrite() > 0) break;  // the buffered path completes it
    raise([this] {
      if (auto* e = sink()) e->onSendComplete();
    });
  }
  completing_ = false;
}

bool QtTcpSocket::isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }

std::string QtTcpSocket::localHostName() const { return toAnsi(QHostInfo::localHostName()); }

std::string QtTcpSocket::localIp() const {
  if (socket_.state() != QAbstractSocket::ConnectedState) return {};
  QHostAddress address = socket_.localAddress();
  bool isV4 = false;
  const quint32 v4 = address.toIPv4Address(&isV4);
  if (isV4) address = QHostAddress(v4);
  return toAnsi(address.toString());
}

void QtTcpSocket::onConnected() {
  connected_ = true;
  raise([this] {
    if (auto* e = sink()) e->onConnect();
  });
}

void QtTcpSocket::onReadyRead() {
  const QByteArray bytes = socket_.readAll();
  if (bytes.isEmpty()) return;
  raise([this, &bytes] {
    if (auto* e = sink())
      e->onDataArrival(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  });
}

void QtTcpSocket::onDisconnected() {
  if (!connected_) return;
  connected_ = false;
  if (failed_) return;  // the failure was reported already
  failed_ = true;
  owed_ = false;
  raise([this] {
    if (auto* e = sink()) e->onClose();
  });
}

void QtTcpSocket::onError(QAbstractSocket::SocketError error) {
  if (error == QAbstractSocket::RemoteHostClosedError && connected_) {
    onDisconnected();  // the peer's orderly close is a close, not an error
    return;
  }
  if (failed_) return;
  failed_ = true;
  connected_ = false;
  owed_ = false;
  raise([this, error] {
    if (auto* e = sink()) e->onError(winsockError(error), toAnsi(socket_.errorString()));
  });
}

void QtTcpSocket::onBytesWritten() {
  if (socket_.bytesToWrite() > 0) return;
  owed_ = false;  // this completion covers every byte handed over
  raise([this] {
    if (auto* e = sink()) e->onSendComplete();
  });
}

}  // namespace ov::qt
