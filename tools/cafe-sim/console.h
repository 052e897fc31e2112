#pragma once
// Commands typed at the console or read from a scenario file, one a line:
//   state N                 send a state message with state N to every workstation
//   msg TEXT                server message (command 27)
//   message ID TEXT         message with an id (command 15)
//   timeout | sound         time-out warning (33) | warning sound (34)
//   ads DELAY URL SECS ...  advertisement profile (32)
//   lang ID VER N1 W1 ...   language data (23); charset N (24)
//   urls URL ...            disallowed URLs (31)
//   secure FLAG PASSWORD RESTORE   security options (35)
//   close | shutdown | restart | policy | cleanup   commands 22, 7, 28, 29, 19
//   raw TEXT                any message text as it is
//   drop | silent on|off | double | split | garbage | big   faults (double: the
//                           charset 1250 and a message 1017 in one write)
//   wait MS                 (scenario files) pause before the next line
//   quit
#include <QObject>
#include <QSocketNotifier>
#include <QByteArray>
#include <QStringList>

namespace cafesim {

class LinkServer;

class Console : public QObject {
  Q_OBJECT
 public:
  Console(LinkServer& link, bool interactive, QObject* parent = nullptr);
  // Runs the lines of a scenario file in order, honouring "wait".
  bool runScenario(const QString& file);
  void execute(const QString& line);

 private:
  void runNext();
  LinkServer& link_;
  QSocketNotifier* stdin_ = nullptr;
  QStringList pending_;
  QByteArray input_;  // console input not yet a whole line
};

}  // namespace cafesim
