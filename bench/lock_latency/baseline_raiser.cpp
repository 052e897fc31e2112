// The baseline of the lock latency benchmark: a bare Qt program that shows,
// raises and activates a top-most window when a byte '1' arrives on its TCP
// connection and hides it on '0'.
// Usage: ov_baseline_raiser <port>
#include <QApplication>
#include <QTcpSocket>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) return 2;
  QWidget window;
  window.setWindowTitle("baseline");
  window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  window.setGeometry(0, 0, 1280, 800);
  QTcpSocket socket;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
    for (char c : socket.readAll()) {
      if (c == '1') {
        window.show();
        window.raise();
        window.activateWindow();
      } else {
        window.hide();
      }
    }
  });
  QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QApplication::quit);
  socket.connectToHost("127.0.0.1", static_cast<quint16>(std::atoi(argv[1])));
  return app.exec();
}
