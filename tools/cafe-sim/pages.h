#pragma once
// The café server's pages under /ws/, following the page contract: element
// ids, field names and the four page parameters of the main page.
#include <QByteArray>
#include <QMap>
#include <QString>

#include "accounts.h"

namespace cafesim {

struct PageContext {
  Accounts& accounts;
  // The session running on the workstation that asks, if any.
  const Session* session = nullptr;
  QString workstation;
  int screenWidth = 1280, screenHeight = 800;  // pixels, for the lock screen
};

// The page for `path` with its decoded query; empty when there is none.
// `contentType` receives the page's type.
QByteArray renderPage(const QString& path, const QMap<QString, QString>& query, PageContext& context,
                      QByteArray* contentType);

}  // namespace cafesim
