#pragma once
// Customer accounts and the tariff of the demo café.
#include <QDateTime>
#include <QMap>
#include <QString>

namespace cafesim {

struct Customer {
  QString id;
  QString password;
  double credit = 0;  // money left before the session starts
  QStringList history;
};

struct Tariff {
  double ratePerHour = 3.0;
};

class Accounts {
 public:
  Accounts();
  Customer* find(const QString& id);
  bool check(const QString& id, const QString& password);
  const Tariff& tariff() const { return tariff_; }

 private:
  QMap<QString, Customer> customers_;
  Tariff tariff_;
};

// One running customer session on a workstation.
struct Session {
  QString customerId;
  QDateTime logonTime;
  qint64 elapsedSeconds = 0;
  double startCredit = 0;
  double ratePerHour = 0;

  double amount() const { return elapsedSeconds * ratePerHour / 3600.0; }
  double remainingAmount() const { return startCredit - amount(); }
  qint64 remainingSeconds() const {
    return ratePerHour > 0 ? static_cast<qint64>(remainingAmount() / ratePerHour * 3600.0) : 0;
  }
};

QString money(double v);
QString duration(qint64 seconds);

}  // namespace cafesim
