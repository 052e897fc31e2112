// cafe-sim: a development café server. It speaks the workstation link on
// one port and serves the café's pages on another, with a small account and
// tariff model, a console and scenario files for every command of the link,
// and faults to try the client against.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "accounts.h"
#include "console.h"
#include "http_server.h"
#include "link_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("A development café server for the workstation client.");
  parser.addHelpOption();
  parser.addOption({"port", "Port of the command link.", "port", "9678"});
  parser.addOption({"http-port", "Port of the web pages.", "port", "8080"});
  parser.addOption({"scenario", "Run the commands of this file.", "file"});
  parser.addOption({"no-console", "Do not read commands from standard input."});
  parser.addOption({"speed", "Café seconds per real second.", "n", "1"});
  parser.addOption({"screen", "Lock screen size in pixels.", "WxH", "1280x800"});
  parser.process(app);

  cafesim::Accounts accounts;
  cafesim::LinkServer link(accounts, static_cast<quint16>(parser.value("port").toUInt()));
  const QStringList screen = parser.value("screen").split('x');
  cafesim::HttpServer http(static_cast<quint16>(parser.value("http-port").toUInt()),
                           [&](const QString& workstation) {
                             cafesim::PageContext c{accounts, link.sessionOf(workstation), workstation};
                             c.screenWidth = screen.value(0).toInt();
                             c.screenHeight = screen.value(1).toInt();
                             return c;
                           });
  if (!link.listening()) return 1;

  cafesim::Console console(link, !parser.isSet("no-console"));
  if (parser.isSet("scenario") && !console.runScenario(parser.value("scenario"))) {
    std::fprintf(stderr, "cannot read scenario %s\n", qPrintable(parser.value("scenario")));
    return 1;
  }

  QTimer clock;
  const int speed = std::max(1, parser.value("speed").toInt());
  QObject::connect(&clock, &QTimer::timeout, [&] {
    link.tick(speed);
  });
  clock.start(1000);
  return app.exec();
}
