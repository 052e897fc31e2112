#pragma once
// The diagnostic log in the system journal, and optionally in a small file
// as well (OV_LOG_FILE), for machines without a journal and for tests.
#include <cstdint>
#include <string>

#include "platform/ports/log.h"

namespace ov {

class SyslogLog : public Log {
 public:
  // `file` empty: the journal only. Otherwise each line is also appended to
  // `file`; when it would grow past `maxBytes` it is moved to `file`.old and
  // a new one is started, so at most twice that much is kept.
  explicit SyslogLog(std::string file = {}, std::uintmax_t maxBytes = kDefaultMaxBytes);
  ~SyslogLog() override;
  void write(const std::string& where, const std::string& what) override;

  static constexpr std::uintmax_t kDefaultMaxBytes = 256 * 1024;
  // The file named by OV_LOG_FILE, or empty.
  static std::string fileFromEnvironment();

 private:
  void appendToFile(const std::string& line);
  std::string file_;
  std::uintmax_t maxBytes_;
};

}  // namespace ov
