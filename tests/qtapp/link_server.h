#pragma once
// A loopback café link for the tests: accepts workstations, decodes what
// they send with the wire codec and sends coded messages back.
#include <QTcpServer>
#include <functional>
#include <QTcpSocket>
#include <string>
#include <vector>

#include "link/framer.h"
#include "link/wire_codec.h"

namespace ov::qtapp {

class LinkPeer {
 public:
  explicit LinkPeer(quint16 port = 0) { listen(port); }
  bool listen(quint16 port = 0) {
    if (!server_.listen(QHostAddress::LocalHost, port)) return false;
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        peer_ = s;
        ++connections_;
        framer_.reset();
        QObject::connect(s, &QTcpSocket::readyRead, [this, s] { receive(s); });
        if (onConnection) onConnection();
      }
    });
    return true;
  }
  quint16 port() const { return server_.serverPort(); }
  int connections() const { return connections_; }
  const std::vector<std::string>& received() const { return received_; }
  bool connected() const { return peer_ && peer_->state() == QAbstractSocket::ConnectedState; }

  void send(const std::string& text) {
    std::string coded = text;
    EncodeText(coded);
    sendBytes(coded);
  }
  void sendBytes(const std::string& bytes) {
    if (peer_) {
      peer_->write(bytes.data(), static_cast<qint64>(bytes.size()));
      peer_->flush();
    }
  }
  void closePeer() {
    if (peer_) peer_->disconnectFromHost();
  }

  // Called for every message a workstation sends.
  std::function<void(const std::string&)> onMessage;
  std::function<void()> onConnection;

 private:
  void receive(QTcpSocket* s) {
    if (s != peer_) return;
    const QByteArray bytes = s->readAll();
    std::vector<Frame> frames;
    framer_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), frames);
    framer_.flush(frames);  // the client writes whole messages
    for (Frame& f : frames) {
      if (f.oversize || !DecodeText(f.coded)) continue;
      received_.push_back(f.coded);
      if (onMessage) onMessage(f.coded);
    }
  }

  QTcpServer server_;
  QTcpSocket* peer_ = nullptr;
  Framer framer_;
  int connections_ = 0;
  std::vector<std::string> received_;
};

// The server's state message for a workstation without a customer session.
inline std::string stateMessage(int state) {
  return "0|||0|0|||0||" + std::to_string(state) + "|0|0||||||";
}

}  // namespace ov::qtapp
