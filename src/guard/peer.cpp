#include "guard/peer.h"

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ov::guard {
namespace {

// The first number after "<key>:" in /proc/<pid>/status.
std::optional<long> statusField(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  return std::nullopt;
}

}  // namespace

std::string executableOf(pid_t pid) {
  std::vector<char> buf(4096);
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = readlink(link.c_str(), buf.data(), buf.size() - 1);
  return n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : std::string();
}

pid_t parentOf(pid_t pid) { return static_cast<pid_t>(statusField(pid, "PPid").value_or(0)); }

std::optional<uid_t> ownerOf(pid_t pid) {
  const auto uid = statusField(pid, "Uid");
  if (!uid) return std::nullopt;
  return static_cast<uid_t>(*uid);
}

std::optional<pid_t> tracerOf(pid_t pid, const std::function<bool()>& keepLooking) {
  const auto tracer = statusField(pid, "TracerPid");
  if (!tracer) return std::nullopt;
  if (*tracer) return static_cast<pid_t>(*tracer);
  // A tracer of any one thread reads and writes the whole process.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    if (!keepLooking()) break;
    std::ifstream in(tasks + "/" + e->d_name + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("TracerPid:", 0) != 0) continue;
      found = static_cast<pid_t>(std::strtol(line.c_str() + 10, nullptr, 10));
      break;
    }
    if (found) break;
  }
  closedir(dir);
  return found;
}

bool processEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  // "pid (name) S ...": the state follows the last parenthesis.
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

// A pidfd turns readable once the process has ended: no looking in /proc
// again and again, no CPU taken from the dying process.
bool awaitProcessEnd(pid_t pid, int ms) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  const bool ended = poll(&p, 1, ms) == 1;
  close(fd);
  return ended;
}

}  // namespace ov::guard
