#pragma once
// The customer's browsers' administrator policies for the disallowed URL
// fragments: files under /etc that only root writes.
#include <string>
#include <vector>

#include "platform/ports/log.h"

namespace ov::guard {

class BrowserPolicyWriter {
 public:
  virtual ~BrowserPolicyWriter() = default;
  // The fragments now in force; an empty list removes the client's entries.
  virtual bool write(const std::vector<std::string>& fragments) = 0;
};

// Stands in until the policy files are written: says so in the log.
class LoggingBrowserPolicyWriter : public BrowserPolicyWriter {
 public:
  explicit LoggingBrowserPolicyWriter(Log& log) : log_(log) {}
  bool write(const std::vector<std::string>& fragments) override {
    log_.write("browser policy", "not yet written for browsers: " + std::to_string(fragments.size()) +
                                     " disallowed URL fragments");
    return false;
  }

 private:
  Log& log_;
};

}  // namespace ov::guard
