/*
 * Serves fixed HTML pages over loopback HTTP/1.0 and records every path requested. page(),
 * heldPage() and redirect() fill a table keyed by path. Each accepted socket's readyRead feeds
 * serve(), which collects bytes until the header block is complete, records the path without its
 * query, and answers from the table or with a 404 page. A held page leaves its socket parked in
 * held_ until release() answers them all. answer() writes the head and body and then closes the
 * socket, so each connection carries one request.
 */
#pragma once
// A tiny loopback HTTP server for the browser tests: GET of fixed pages, some
// answered late or with a redirect; every path asked for is kept.
#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

namespace ov::qt::test {

class HttpServer {
 public:
  HttpServer() {
    server_.listen(QHostAddress::LocalHost);
    // One newConnection signal can stand for several sockets, so every pending one is taken. Each
    // socket is the context of its own connections, so its lambdas go away with it when
    // deleteLater runs after disconnect.
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  void page(const QByteArray& path, const QByteArray& html, int status = 200) {
    pages_[path] = {html, status, false, {}};
  }
  // The page is answered only once release() is called.
  void heldPage(const QByteArray& path, const QByteArray& html) { pages_[path] = {html, 200, true, {}}; }
  void release() {
    for (auto& [socket, page] : held_)
      if (socket) answer(socket, page);
    held_.clear();
  }
  void redirect(const QByteArray& path, const std::string& location) {
    pages_[path] = {{}, 302, false, QByteArray::fromStdString(location)};
  }
  std::string url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  quint16 port() const { return server_.serverPort(); }
  // Paths asked for (without the query), in order.
  const std::vector<std::string>& requests() const { return requests_; }
  bool asked(const char* path) const {
    for (const std::string& r : requests_)
      if (r == path) return true;
    return false;
  }

 private:
  struct Page {
    QByteArray body;
    int status = 200;
    bool held = false;
    QByteArray location;
  };
  // Only the request line is parsed. For "GET /a.asp?x=1 HTTP/1.1" the path "/a.asp" is both
  // recorded and looked up. A request line with no space falls back to "/".
  void serve(QTcpSocket* s) {
    QByteArray& request = buffers_[s];
    request += s->readAll();
    // The partial request stays in buffers_ until the blank line that ends the headers has
    // arrived.
    if (!request.contains("\r\n\r\n")) return;
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    buffers_.remove(s);
    QByteArray path = line.size() > 1 ? line[1] : QByteArray("/");
    const int query = path.indexOf('?');
    if (query >= 0) path.truncate(query);
    requests_.push_back(path.toStdString());
    const Page page = pages_.value(path, Page{"<html><body>not found</body></html>", 404, false, {}});
    if (page.held)
      held_.emplace_back(s, page);
    else
      answer(s, page);
  }
  static void answer(QTcpSocket* s, const Page& page) {
    const QByteArray reason = page.status == 200 ? " OK" : page.status == 302 ? " Found" : " Not Found";
    QByteArray head = "HTTP/1.0 " + QByteArray::number(page.status) + reason +
                      "\r\nContent-Type: text/html; charset=windows-1252\r\nContent-Length: " +
                      QByteArray::number(page.body.size()) + "\r\nConnection: close\r\n";
    if (!page.location.isEmpty()) head += "Location: " + page.location + "\r\n";
    s->write(head + "\r\n" + page.body);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  QMap<QByteArray, Page> pages_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  std::vector<std::string> requests_;
  // QPointer becomes null if a held client has already gone away, and release() skips such
  // entries.
  std::vector<std::pair<QPointer<QTcpSocket>, Page>> held_;
};

}  // namespace ov::qt::test
