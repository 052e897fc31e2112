/*
 * Reads one process's parent and start time from <procRoot>/<pid>/stat and its real user id from
 * status. It also gives the current time in the same clock-tick units as the start time.
 */
#include "platform/posix/proc_info.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ov {

std::optional<ProcInfo> readProcInfo(const std::string& procRoot, ProcessId pid) {
  // 0 is not a process.
  if (pid == 0) return std::nullopt;
  const std::string dir = procRoot + "/" + std::to_string(pid);
  std::ifstream statFile(dir + "/stat");
  std::string stat;
  if (!std::getline(statFile, stat)) return std::nullopt;
  // "pid (name) state ppid ..."; the name may hold blanks and parentheses.
  const auto close = stat.rfind(')');
  // The last ')' is used, so a name like "a) b" cannot shift the fields. Parsing resumes after it,
  // at field 3.
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  ProcInfo info;
  // Field 3 is the state; the parent is field 4 and the start time field 22.
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    try {
      if (n == 4) info.parent = static_cast<ProcessId>(std::stoul(field));
      if (n == 22) info.startTicks = std::stoull(field);
    } catch (const std::exception&) {
      // A non-numeric parent or start time makes the whole record unreadable.
      return std::nullopt;
    }
    if (n == 22) break;
  }
  // If the line has fewer than 22 fields, the stream is left failed.
  if (!fields) return std::nullopt;

  std::ifstream status(dir + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    unsigned long uid = 0;
    // The first number on the Uid: line is the real id; the effective, saved and filesystem ids
    // follow it.
    if (!(ids >> uid)) return std::nullopt;
    info.uid = static_cast<std::uint32_t>(uid);
    return info;
  }
  return std::nullopt;
}

std::uint64_t bootTicksNow() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const auto hz = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
  // Example: with 100 ticks per second, 5.25 s after boot gives 500 + 25 = 525 ticks.
  return static_cast<std::uint64_t>(ts.tv_sec) * hz + static_cast<std::uint64_t>(ts.tv_nsec) * hz / 1000000000u;
}

}  // namespace ov
