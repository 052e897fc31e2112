#pragma once
// Runs the event loop until a condition holds; false on time-out. Generous
// time-outs: machines are shared and a browser start is slow.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace ov::qt::test {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Lets the loop run for a while: only to give what must not happen its chance.
inline void settle(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Lets events that are already queued run, without waiting for new ones.
inline void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace ov::qt::test
