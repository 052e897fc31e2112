#include "platform/qt/qt_tcp_socket.h"

#include <QHostAddress>
#include <QHostInfo>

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
  socket_.abort();
}

bool QtTcpSocket::send(std::string_view bytes) {
  if (socket_.state() != QAbstractSocket::ConnectedState) return false;
  return socket_.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
         static_cast<qint64>(bytes.size());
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
  if (auto* e = sink()) e->onConnect();
}

void QtTcpSocket::onReadyRead() {
  const QByteArray bytes = socket_.readAll();
  if (bytes.isEmpty()) return;
  if (auto* e = sink()) e->onDataArrival(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void QtTcpSocket::onDisconnected() {
  if (!connected_) return;
  connected_ = false;
  if (failed_) return;  // the failure was reported already
  failed_ = true;
  if (auto* e = sink()) e->onClose();
}

void QtTcpSocket::onError(QAbstractSocket::SocketError error) {
  if (error == QAbstractSocket::RemoteHostClosedError && connected_) {
    onDisconnected();  // the peer's orderly close is a close, not an error
    return;
  }
  if (failed_) return;
  failed_ = true;
  connected_ = false;
  if (auto* e = sink()) e->onError(winsockError(error), toAnsi(socket_.errorString()));
}

void QtTcpSocket::onBytesWritten() {
  if (socket_.bytesToWrite() == 0 && sink()) sink()->onSendComplete();
}

}  // namespace ov::qt
