#pragma once
// Documents by URL on QNetworkAccessManager.
#include <QNetworkAccessManager>

#include "platform/ports/xml_loader.h"

namespace ov::qt {

class QtXmlLoader : public XmlLoader {
 public:
  void load(const std::string& url, std::function<void(bool ok, std::string body)> done) override;

 private:
  QNetworkAccessManager network_;
};

}  // namespace ov::qt
