/*
 * Sends each line to syslog at warning level under the identity "ovclient". When a file was given,
 * it also appends the line there with a local timestamp, first moving the file to a single ".old"
 * copy when the line would push it past maxBytes_.
 */
#include "platform/posix/syslog_log.h"

#include <syslog.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ov {

SyslogLog::SyslogLog(std::string file, std::uintmax_t maxBytes) : file_(std::move(file)), maxBytes_(maxBytes) {
  openlog("ovclient", LOG_PID, LOG_USER);
}

SyslogLog::~SyslogLog() { closelog(); }

std::string SyslogLog::fileFromEnvironment() {
  const char* file = std::getenv("OV_LOG_FILE");
  // An unset variable gives an empty name, which means the journal only.
  return file ? file : "";
}

void SyslogLog::write(const std::string& where, const std::string& what) {
  syslog(LOG_WARNING, "%s: %s", where.c_str(), what.c_str());
  if (!file_.empty()) appendToFile(where + ": " + what);
}

void SyslogLog::appendToFile(const std::string& line) {
  char stamp[32] = {};
  const time_t now = time(nullptr);
  struct tm local = {};
  if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string text = std::string(stamp) + " " + line + "\n";

  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  // At 262100 bytes, a 50-byte line with a 262144 limit renames the file, replacing any earlier
  // .old. A missing file sets ec, so nothing is renamed.
  if (!ec && size + text.size() > maxBytes_) std::filesystem::rename(file_, file_ + ".old", ec);

  // The log must never stop the client: a file that cannot be written is
  // left alone, the journal still has the line.
  if (std::FILE* f = std::fopen(file_.c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace ov
