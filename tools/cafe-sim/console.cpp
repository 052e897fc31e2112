/*
 * Turns text commands, typed on stdin or read from a scenario file, into calls on LinkServer or
 * into pipe-separated message texts sent to every workstation. Typed bytes collect in input_ until
 * a newline, and each whole line goes to execute. Scenario lines are queued in pending_, and
 * runNext drains them, pausing through a single-shot timer at each "wait". Every command ends by
 * flushing stdout, so printed replies show at once.
 */
#include "console.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "link_server.h"

namespace cafesim {

// Without interactive mode no notifier is made, so only scenario files and direct execute calls
// drive the link.
Console::Console(LinkServer& link, bool interactive, QObject* parent) : QObject(parent), link_(link) {
  if (!interactive) return;
  stdin_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(stdin_, &QSocketNotifier::activated, this, [this] {
    // Read what is there without stdio's buffer: several lines can arrive in
    // one read, and the notifier does not fire again for buffered ones.
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      stdin_->setEnabled(false);  // end of input: keep serving
      return;
    }
    input_.append(buf, static_cast<int>(n));
    int end;
    // A partial last line stays in input_ until a later read ends it with a newline.
    while ((end = input_.indexOf('\n')) >= 0) {
      const QByteArray line = input_.left(end);
      input_.remove(0, end + 1);
      execute(QString::fromLocal8Bit(line).trimmed());
    }
  });
}

bool Console::runScenario(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // Trimming removes a trailing carriage return, and the empty piece after a final newline is
  // skipped later by execute.
  for (const QByteArray& line : f.readAll().split('\n')) pending_ << QString::fromUtf8(line).trimmed();
  runNext();
  return true;
}

void Console::runNext() {
  while (!pending_.isEmpty()) {
    QString line = pending_.takeFirst();
    if (line.startsWith("wait ")) {
      // The rest of the queue waits for the timer, so "wait 500" resumes runNext 500 ms later; a
      // non-number gives 0, and the next lines run on the next event-loop turn.
      QTimer::singleShot(line.mid(5).toInt(), this, [this] { runNext(); });
      return;
    }
    execute(line);
  }
}

void Console::execute(const QString& line) {
  if (line.isEmpty() || line.startsWith('#')) return;
  const QStringList w = line.split(' ', Qt::SkipEmptyParts);
  const QString cmd = w[0];
  // rest is the text after the command word with its inner spaces kept, so "msg hello  there"
  // sends "27|hello  there|".
  const QString rest = line.mid(cmd.size()).trimmed();
  auto send = [&](const QString& text) { link_.sendAll(text.toLatin1()); };
  if (cmd == "state" && w.size() > 1) link_.setState(w[1].toInt());
  else if (cmd == "session") {
    // With no id given, the session opens for customer 1001.
    if (!link_.openSession(w.value(1, "1001"))) std::printf("no customer %s\n", qPrintable(w.value(1)));
  }
  else if (cmd == "msg") send("27|" + rest + "|");
  else if (cmd == "message" && w.size() > 2) send("15|" + w[1] + "|" + rest.mid(w[1].size()).trimmed() + "|");
  else if (cmd == "timeout") send("33|");
  else if (cmd == "sound") send("34|");
  else if (cmd == "ads" && w.size() > 1) {
    // The count is the number of whole pairs: "ads 5 u1 10 u2 20" sends "32|5|2|u1|10|u2|20|", and
    // an unpaired last word is left out.
    QStringList f{"32", w[1], QString::number((w.size() - 2) / 2)};
    for (int i = 2; i + 1 < w.size(); i += 2) f << w[i] << w[i + 1];
    send(f.join('|') + "|");
  } else if (cmd == "lang" && w.size() > 2) {
    // The count comes before the id and version: "lang 3 2 a b c d" sends "23|2|3|2|a|b|c|d|".
    QStringList f{"23", QString::number((w.size() - 3) / 2), w[1], w[2]};
    for (int i = 3; i + 1 < w.size(); i += 2) f << w[i] << w[i + 1];
    send(f.join('|') + "|");
  } else if (cmd == "charset" && w.size() > 1) send("24|" + w[1] + "|");
  else if (cmd == "urls") send("31|" + QString::number(w.size() - 1) + "|" + w.mid(1).join('|') + "|");
  else if (cmd == "secure" && w.size() > 3) send("35|" + w[1] + "|" + w[2] + "|" + w[3] + "|");
  else if (cmd == "close") send("22|");
  else if (cmd == "shutdown") send("7|");
  else if (cmd == "restart") send("28|");
  else if (cmd == "policy") send("29|");
  else if (cmd == "cleanup") send("19|");
  else if (cmd == "raw") send(rest);
  else if (cmd == "drop") link_.dropAll();
  else if (cmd == "silent") link_.setSilent(w.value(1) != "off");
  else if (cmd == "double") link_.sendTwoInOneWrite("24|1250|", "15|1017|Second of two|");
  else if (cmd == "split") link_.sendSplit("27|A message split across two writes|");
  else if (cmd == "garbage") link_.sendGarbage();
  else if (cmd == "big") link_.sendBig(1 << 20);
  else if (cmd == "quit") QCoreApplication::quit();
  else std::printf("unknown command: %s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

}  // namespace cafesim
