/*
 * Fetches a URL and hands done a success flag and the body; redirects are followed unless they
 * lead to a less safe scheme.
 */
#include "platform/qt/qt_xml_loader.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "platform/qt/ansi_text.h"

namespace ov::qt {

void QtXmlLoader::load(const std::string& url, std::function<void(bool ok, std::string body)> done) {
  QNetworkRequest request(QUrl(fromAnsi(url), QUrl::TolerantMode));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_.get(request);
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 (no HTTP status, as for a local file) counts as success, like any status below 400;
    // a failure gets an empty body.
    const bool ok = reply->error() == QNetworkReply::NoError && (status == 0 || status < 400);
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    done(ok, std::string(body.constData(), static_cast<std::size_t>(body.size())));
  });
}

}  // namespace ov::qt
