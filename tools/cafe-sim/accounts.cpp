#include "accounts.h"

namespace cafesim {

Accounts::Accounts() {
  // Demo customers: the first has credit for a few minutes only, so the
  // time-out warning and the lock at the end of the credit show soon.
  customers_.insert("1001", {"1001", "demo", 0.25, {"2026-12-01 Internet 1:00 3.00"}});
  customers_.insert("1002", {"1002", "secret", 20.0, {}});
}

Customer* Accounts::find(const QString& id) {
  auto it = customers_.find(id);
  return it == customers_.end() ? nullptr : &it.value();
}

bool Accounts::check(const QString& id, const QString& password) {
  Customer* c = find(id);
  return c && c->password == password;
}

QString money(double v) { return QString::number(v, 'f', 2); }

QString duration(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  return QString("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}

}  // namespace cafesim
