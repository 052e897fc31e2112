#pragma once
// Asynchronous loading of a document by URL.
#include <functional>
#include <string>

namespace ov {

class XmlLoader {
 public:
  virtual ~XmlLoader() = default;
  // Fetches `url` in the background; `done` runs later on the event loop with
  // ok=false on any failure.
  virtual void load(const std::string& url, std::function<void(bool ok, std::string body)> done) = 0;
};

}  // namespace ov
