#pragma once
// The diagnostic log: failures that the customer never sees. Never a secret.
#include <string>

namespace ov {

class Log {
 public:
  virtual ~Log() = default;
  virtual void write(const std::string& where, const std::string& what) = 0;
};

}  // namespace ov
