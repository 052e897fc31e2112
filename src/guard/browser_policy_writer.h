#pragma once
// The customer's browsers' administrator policies for the disallowed URL
// fragments: files under /etc that only root writes.
#include <string>
#include <vector>

namespace ov::guard {

class BrowserPolicyWriter {
 public:
  virtual ~BrowserPolicyWriter() = default;
  // The fragments now in force; an empty list removes the client's entries.
  virtual bool write(const std::vector<std::string>& fragments) = 0;
};

}  // namespace ov::guard
