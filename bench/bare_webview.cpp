// The baseline of the client benchmarks: a bare browser window showing one
// page full-screen, as the lock screen does, and nothing else. Prints
// "first-paint <ms since the epoch>" to stderr once the page has loaded in the
// visible window, like the client does with OV_TRACE_FIRST_PAINT set.
#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_webview URL\n");
    return 2;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  view.setGeometry(QApplication::primaryScreen()->geometry());
  bool reported = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
    if (reported || !view.isVisible()) return;
    reported = true;
    std::fprintf(stderr, "first-paint %lld\n", QDateTime::currentMSecsSinceEpoch());
  });
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  return app.exec();
}
