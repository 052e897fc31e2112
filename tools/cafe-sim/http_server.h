#pragma once
// A small HTTP/1.0 server for the café's pages.
#include <QObject>
#include <QTcpServer>
#include <functional>

#include "pages.h"

namespace cafesim {

class HttpServer : public QObject {
  Q_OBJECT
 public:
  // `context` gives the page context for a workstation name.
  HttpServer(quint16 port, std::function<PageContext(const QString& workstation)> context,
             QObject* parent = nullptr);

 private:
  void onConnection();
  QTcpServer server_;
  std::function<PageContext(const QString&)> context_;
};

}  // namespace cafesim
