/*
 * Serves generated pages over HTTP/1.0 on the loopback address only. Each connection waits until
 * its request headers are complete and logs the request line. It then splits the target into a
 * path and a query, asks the context callback for a PageContext keyed by the query's wsName, and
 * passes all of this to renderPage. An empty page body becomes a 404, every response closes the
 * connection, and each socket deletes itself once disconnected.
 */
#include "http_server.h"

#include <QTcpSocket>
#include <cstdio>

namespace cafesim {
namespace {

// Query values arrive percent-encoded as bytes of the workstation's code page.
QMap<QString, QString> parseQuery(const QByteArray& query) {
  QMap<QString, QString> out;
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    int eq = pair.indexOf('=');
    // A pair without '=' gives a key with an empty value; a repeated key keeps its last value.
    QByteArray key = eq < 0 ? pair : pair.left(eq);
    QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
    // Plus signs become spaces before decoding, so an encoded "%2B" still yields a literal plus.
    value.replace('+', ' ');
    // Latin-1 maps each decoded byte to one character, so code-page bytes pass through unchanged.
    out.insert(QString::fromLatin1(QByteArray::fromPercentEncoding(key)),
               QString::fromLatin1(QByteArray::fromPercentEncoding(value)));
  }
  return out;
}

void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body) {
  // Any status other than 200 is labelled Not Found.
  QByteArray head = "HTTP/1.0 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") +
                    "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  socket->write(head + body);
  socket->disconnectFromHost();
}

}  // namespace

HttpServer::HttpServer(quint16 port, std::function<PageContext(const QString&)> context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {
  connect(&server_, &QTcpServer::newConnection, this, &HttpServer::onConnection);
  if (!server_.listen(QHostAddress::LocalHost, port))
    std::printf("http: cannot listen on port %d\n", port);
  else
    std::printf("http: serving pages on http://127.0.0.1:%d/ws/\n", port);
  std::fflush(stdout);
}

void HttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      // peek leaves the bytes buffered, and a request whose headers never end is still handled
      // once 65536 bytes have arrived.
      QByteArray request = socket->peek(65536);
      if (!request.contains("\r\n\r\n") && request.size() < 65536) return;  // headers not complete yet
      // Emptying the buffer keeps later readyRead signals from handling the same request again;
      // any body is dropped.
      socket->readAll();
      // "GET /ws/a?wsName=PC1 HTTP/1.0" splits into the method, the target and the version.
      const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
      if (line.size() < 2 || (line[0] != "GET" && line[0] != "HEAD")) {
        respond(socket, 404, "text/plain", "not found");
        return;
      }
      const QByteArray target = line[1];
      // Every page request as it arrived, so that a watcher can see what the
      // workstation asked for.
      std::printf("http: %s %s\n", line[0].constData(), target.constData());
      std::fflush(stdout);
      const int q = target.indexOf('?');
      const QString path = QString::fromLatin1(q < 0 ? target : target.left(q));
      const auto query = parseQuery(q < 0 ? QByteArray() : target.mid(q + 1));
      // A request without wsName asks for the context of an empty name.
      PageContext context = context_(query.value("wsName"));
      QByteArray type;
      // renderPage reports the content type through the pointer.
      QByteArray body = renderPage(path, query, context, &type);
      respond(socket, body.isEmpty() ? 404 : 200, body.isEmpty() ? "text/plain" : type,
              body.isEmpty() ? QByteArray("not found") : body);
    });
  }
}

}  // namespace cafesim
