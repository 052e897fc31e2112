#pragma once
// The command link: workstations connect, greet, and are driven with
// numbered commands, scrambled as on the real link.
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

#include "accounts.h"
#include "link/framer.h"

namespace cafesim {

class Workstation {
 public:
  explicit Workstation(QTcpSocket* socket) : socket(socket) {}
  QTcpSocket* socket;
  ov::Framer framer;
  QString name;
  int state = 0;
  std::optional<Session> session;
  bool warned = false;
};

class LinkServer : public QObject {
  Q_OBJECT
 public:
  LinkServer(Accounts& accounts, quint16 port, QObject* parent = nullptr);
  bool listening() const { return server_.isListening(); }

  // Sends a message text to every connected workstation.
  void sendAll(const QByteArray& text);
  void sendState(Workstation& ws);
  void setState(int state);  // for every workstation, ending any session
  // Logs the customer on at every workstation, as if they had logged on at
  // the PC; false when there is no such customer.
  bool openSession(const QString& customerId);
  // The session running on the named workstation, if any.
  const Session* sessionOf(const QString& workstation) const;
  // One real second, in which `cafeSeconds` of café time pass.
  void tick(int cafeSeconds);

  // Faults.
  void setSilent(bool silent) { silent_ = silent; }
  void dropAll();
  void sendTwoInOneWrite(const QByteArray& a, const QByteArray& b);
  void sendSplit(const QByteArray& text);
  void sendGarbage();
  void sendBig(int bytes);

 private:
  void onConnection();
  void onData(Workstation* ws);
  void handle(Workstation& ws, const QByteArray& text);
  void startSession(Workstation& ws, Customer& customer);
  void endSession(Workstation& ws);
  void write(Workstation& ws, const QByteArray& coded);
  static QByteArray encode(const QByteArray& text);

  Accounts& accounts_;
  QTcpServer server_;
  QList<Workstation*> stations_;
  bool silent_ = false;
  int seconds_ = 0;
};

}  // namespace cafesim
