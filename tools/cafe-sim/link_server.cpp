/*
 * Runs the simulated command link. Each accepted TCP connection becomes a Workstation with its own
 * framer; incoming bytes are split into frames, decoded and dispatched by their leading numeric
 * code, and replies go back encoded through write, which the silent flag can mute. Sessions live
 * on the Workstation and are billed from Accounts: tick advances café time, warns once near the
 * end, ends the session when the money runs out and resends the state.
 */
#include "link_server.h"

#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

#include "link/wire_codec.h"

namespace cafesim {
namespace {

void log(const QString& line) {
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

QByteArray stateMessage(const Workstation& ws) {
  // Builds a pipe-separated state reply that starts with "0" and has 17 fields in both branches,
  // ending with a trailing '|'.
  QStringList f{"0"};
  if (ws.session) {
    const Session& s = *ws.session;
    // Minutes of credit are startCredit / ratePerHour * 60: a credit of 3.00 at 1.50 an hour gives
    // 2 hours, sent as "120".
    f << s.customerId << "" << QString::number(s.startCredit / s.ratePerHour * 60, 'f', 0)
      << money(s.startCredit) << s.logonTime.toString("HH:mm") << duration(s.elapsedSeconds)
      << money(s.ratePerHour) << money(s.amount()) << QString::number(ws.state) << "1"
      << "1" << QString::number(s.remainingSeconds() / 60) << money(s.remainingAmount())
      << money(s.amount()) << money(s.startCredit) << money(s.remainingAmount());
  } else {
    f << "" << "" << "0" << "0" << "" << "" << "0" << "" << QString::number(ws.state) << "0"
      << "0" << "" << "" << "" << "" << "";
  }
  return (f.join('|') + "|").toLatin1();
}

}  // namespace

LinkServer::LinkServer(Accounts& accounts, quint16 port, QObject* parent)
    : QObject(parent), accounts_(accounts) {
  connect(&server_, &QTcpServer::newConnection, this, &LinkServer::onConnection);
  // Binds to the loopback address only, so workstations must run on the same machine; a failed
  // listen is only logged, and listening() reports it.
  if (!server_.listen(QHostAddress::LocalHost, port))
    log("link: cannot listen on port " + QString::number(port) + ": " + server_.errorString());
  else
    log("link: listening on 127.0.0.1:" + QString::number(port));
}

QByteArray LinkServer::encode(const QByteArray& text) {
  std::string s = text.toStdString();
  ov::EncodeText(s);
  return QByteArray::fromStdString(s);
}

void LinkServer::write(Workstation& ws, const QByteArray& coded) {
  if (silent_) return;
  ws.socket->write(coded);
}

void LinkServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto* ws = new Workstation(socket);
    stations_.append(ws);
    log("link: workstation connected from " + socket->peerAddress().toString());
    connect(socket, &QTcpSocket::readyRead, this, [this, ws] { onData(ws); });
    // The station is removed and deleted on disconnect, so a Workstation pointer taken from
    // stations_ is valid only while its socket stays connected.
    connect(socket, &QTcpSocket::disconnected, this, [this, ws] {
      log("link: workstation " + ws->name + " disconnected");
      stations_.removeOne(ws);
      ws->socket->deleteLater();
      delete ws;
    });
  }
}

void LinkServer::onData(Workstation* ws) {
  QByteArray bytes = ws->socket->readAll();
  std::vector<ov::Frame> frames;
  ws->framer.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), frames);
  ws->framer.flush(frames);  // the client writes whole messages, each small
  for (auto& frame : frames) {
    if (frame.oversize) continue;
    if (!ov::DecodeText(frame.coded)) continue;
    handle(*ws, QByteArray::fromStdString(frame.coded));
  }
}

void LinkServer::handle(Workstation& ws, const QByteArray& text) {
  log("<- " + (ws.name.isEmpty() ? QString("?") : ws.name) + ": " + QString::fromLatin1(text));
  const QList<QByteArray> f = text.split('|');
  // A missing field reads as an empty string, and a non-numeric code reads as 0, which falls to
  // the default case.
  auto field = [&](int i) { return i < f.size() ? QString::fromLatin1(f[i]) : QString(); };
  const int code = field(0).trimmed().toInt();
  switch (code) {
    case 5:
      ws.name = field(1);
      sendState(ws);
      break;
    case 1: {
      Customer* c = accounts_.find(field(1));
      // Logon needs a known customer, a matching password and a positive credit; every failure
      // sends the same message, so the client cannot tell which check failed.
      if (c && c->password == field(2) && c->credit > 0)
        startSession(ws, *c);
      else
        write(ws, encode("15|1010|Wrong customer id or password, or no credit left|"));
      break;
    }
    case 2:
      endSession(ws);
      break;
    case 14:
      // A password change applies to the session's customer; with no session the request gets no
      // reply.
      if (ws.session) {
        if (Customer* c = accounts_.find(ws.session->customerId)) c->password = field(1);
        write(ws, encode("27|Your password has been changed.|"));
      }
      break;
    case 30:
      log("order: " + QString::fromLatin1(text));
      break;
    default:
      break;  // 20 (window report), 25 (ping) and 36 (state received) are only logged
  }
}

void LinkServer::sendState(Workstation& ws) {
  QByteArray text = stateMessage(ws);
  log("-> " + ws.name + ": " + QString::fromLatin1(text));
  write(ws, encode(text));
}

void LinkServer::startSession(Workstation& ws, Customer& customer) {
  Session s;
  s.customerId = customer.id;
  s.logonTime = QDateTime::currentDateTime();
  s.startCredit = customer.credit;
  s.ratePerHour = accounts_.tariff().ratePerHour;
  ws.session = s;
  ws.state = 1;
  ws.warned = false;
  sendState(ws);
}

void LinkServer::endSession(Workstation& ws) {
  if (ws.session) {
    if (Customer* c = accounts_.find(ws.session->customerId)) {
      // The remaining money becomes the customer's credit, clamped at zero so a session that ran
      // past its credit never leaves a negative balance.
      c->credit = std::max(0.0, ws.session->remainingAmount());
      c->history << ws.session->logonTime.toString("yyyy-MM-dd HH:mm") + " Internet " +
                        duration(ws.session->elapsedSeconds) + " " + money(ws.session->amount());
    }
  }
  ws.session.reset();
  ws.state = 0;
  sendState(ws);
}

// State 1 keeps running sessions; any other state discards them without billing, unlike
// endSession.
void LinkServer::setState(int state) {
  for (Workstation* ws : stations_) {
    if (state != 1) ws->session.reset();
    ws->state = state;
    sendState(*ws);
  }
}

bool LinkServer::openSession(const QString& customerId) {
  Customer* c = accounts_.find(customerId);
  if (!c) return false;
  for (Workstation* ws : stations_) startSession(*ws, *c);
  return true;
}

const Session* LinkServer::sessionOf(const QString& workstation) const {
  for (const Workstation* ws : stations_)
    if (ws->name == workstation && ws->session) return &*ws->session;
  return nullptr;
}

void LinkServer::sendAll(const QByteArray& text) {
  for (Workstation* ws : stations_) {
    log("-> " + ws->name + ": " + QString::fromLatin1(text));
    write(*ws, encode(text));
  }
}

void LinkServer::tick(int cafeSeconds) {
  ++seconds_;
  for (Workstation* ws : QList<Workstation*>(stations_)) {
    if (ws->session) {
      ws->session->elapsedSeconds += cafeSeconds;
      // The warning goes out once per session, when 60 or fewer café seconds remain; warned is
      // reset only by startSession.
      if (!ws->warned && ws->session->remainingSeconds() <= 60) {
        ws->warned = true;
        write(*ws, encode("34|"));
        write(*ws, encode("33|"));
        log("-> " + ws->name + ": time-out warning");
      }
      if (ws->session->remainingAmount() <= 0) {
        log("credit ended for " + ws->session->customerId);
        endSession(*ws);
        continue;
      }
    }
    // The client takes 210 s of silence as a lost link: send often.
    if (seconds_ % 5 == 0 || ws->session) sendState(*ws);
  }
}

void LinkServer::dropAll() {
  // abort can run the disconnected handler at once, which removes and deletes the station, so the
  // loop walks a copy of the list.
  for (Workstation* ws : QList<Workstation*>(stations_)) ws->socket->abort();
}

void LinkServer::sendTwoInOneWrite(const QByteArray& a, const QByteArray& b) {
  // Both messages are encoded separately and joined, so two frames leave in a single socket write.
  for (Workstation* ws : stations_) write(*ws, encode(a) + encode(b));
}

void LinkServer::sendSplit(const QByteArray& text) {
  QByteArray coded = encode(text);
  // For a coded size of 10, first takes 6 bytes and rest the remaining 4.
  QByteArray first = coded.left(coded.size() / 2 + 1);  // the cut falls inside a pair
  QByteArray rest = coded.mid(first.size());
  for (Workstation* ws : stations_) {
    write(*ws, first);
    ws->socket->flush();
    QTcpSocket* socket = ws->socket;
    // The socket is the timer's context, so the delayed write is dropped if the socket is
    // destroyed first.
    QTimer::singleShot(300, socket, [socket, rest] { socket->write(rest); });
  }
}

void LinkServer::sendGarbage() {
  QByteArray junk(64, '\0');
  for (auto& c : junk) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
  junk[0] = 0;  // a multiplier of 0 is no coded message
  for (Workstation* ws : stations_) write(*ws, junk);
}

void LinkServer::sendBig(int bytes) {
  QByteArray text(bytes, 'x');
  text.prepend("27|");
  for (Workstation* ws : stations_) write(*ws, encode(text));
}

}  // namespace cafesim
