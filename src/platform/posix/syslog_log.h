#pragma once
// The diagnostic log in the system journal.
#include "platform/ports/log.h"

namespace ov {

class SyslogLog : public Log {
 public:
  SyslogLog();
  ~SyslogLog() override;
  void write(const std::string& where, const std::string& what) override;
};

}  // namespace ov
