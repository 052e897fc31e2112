#include "platform/posix/syslog_log.h"

#include <syslog.h>

namespace ov {

SyslogLog::SyslogLog() { openlog("ovclient", LOG_PID, LOG_USER); }
SyslogLog::~SyslogLog() { closelog(); }

void SyslogLog::write(const std::string& where, const std::string& what) {
  syslog(LOG_WARNING, "%s: %s", where.c_str(), what.c_str());
}

}  // namespace ov
