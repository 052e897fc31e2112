#pragma once
// A tiny loopback HTTP server for the browser tests: GET of fixed pages.
#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <string>

namespace ov::qt::test {

class HttpServer {
 public:
  HttpServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  void page(const QByteArray& path, const QByteArray& html, int status = 200) { pages_[path] = {html, status}; }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }

 private:
  struct Page {
    QByteArray body;
    int status = 200;
  };
  void serve(QTcpSocket* s) {
    QByteArray& request = buffers_[s];
    request += s->readAll();
    if (!request.contains("\r\n\r\n")) return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    buffers_.remove(s);
    QByteArray path = line.size() > 1 ? line[1] : QByteArray("/");
    const int query = path.indexOf('?');
    if (query >= 0) path.truncate(query);
    Page page = pages_.value(path, Page{"<html><body>not found</body></html>", 404});
    s->write("HTTP/1.0 " + QByteArray::number(page.status) + (page.status == 200 ? " OK" : " Not Found") +
             "\r\nContent-Type: text/html; charset=windows-1252\r\nContent-Length: " +
             QByteArray::number(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QByteArray, Page> pages_;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

}  // namespace ov::qt::test
