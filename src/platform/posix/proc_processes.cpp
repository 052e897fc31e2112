#include "platform/posix/proc_processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <string_view>

#include "platform/posix/proc_info.h"

extern char** environ;

namespace ov {
namespace {

constexpr std::size_t kMaxOpenHandles = 32;

bool validPid(ProcessId pid) { return pid > 0 && pid <= static_cast<ProcessId>(INT_MAX); }

// -1 with errno set when there is no such process or no pidfd support.
int openPidfd(ProcessId pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int sendSignal(int pidfd, ProcessId pid, int sig) {
#ifdef SYS_pidfd_send_signal
  if (pidfd >= 0) return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#endif
  (void)pidfd;
  return kill(static_cast<pid_t>(pid), sig);
}

bool isNumber(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

PosixProcesses::~PosixProcesses() {
  for (auto& [pid, fd] : handles_) close(fd);
  reapChildren();
}

std::string PosixProcesses::exeOf(const std::string& dir) {
  char buf[PATH_MAX];
  ssize_t n = readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
  if (n > 0) {
    std::string path(buf, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";  // the file was replaced since it started
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    return path;
  }
  std::ifstream comm(dir + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::optional<std::vector<ProcessEntry>> PosixProcesses::snapshot() {
  reapChildren();
  DIR* d = opendir(proc_.c_str());
  if (!d) return std::nullopt;
  std::vector<ProcessEntry> out;
  while (dirent* e = readdir(d)) {
    if (!isNumber(e->d_name)) continue;
    ProcessEntry entry;
    entry.pid = static_cast<ProcessId>(std::stoul(e->d_name));
    entry.exe = exeOf(proc_ + "/" + e->d_name);
    if (entry.exe.empty()) continue;  // it ended while we were listing
    out.push_back(std::move(entry));
  }
  closedir(d);
  return out;
}

void PosixProcesses::dropEndedHandles() {
  for (auto it = handleOrder_.begin(); it != handleOrder_.end();) {
    int fd = handles_[*it];
    pollfd pfd{fd, POLLIN, 0};
    bool ended = fd < 0 || poll(&pfd, 1, 0) > 0;
    if (ended || handleOrder_.size() > kMaxOpenHandles) {
      if (fd >= 0) close(fd);
      handles_.erase(*it);
      it = handleOrder_.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint32_t PosixProcesses::openProcess(ProcessId pid) {
  reapChildren();
  if (!validPid(pid)) return 0;
  dropEndedHandles();  // a number of an ended process must not be handed out again
  if (auto it = handles_.find(pid); it != handles_.end()) return static_cast<std::uint32_t>(it->second);
  int fd = openPidfd(pid);
  if (fd < 0) {
    if (errno == ESRCH) return 0;
    // No pidfds here: the pid stands for the process while it exists.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? pid : 0;
  }
  handles_[pid] = fd;
  handleOrder_.push_back(pid);
  return static_cast<std::uint32_t>(fd);
}

// The client itself and the processes it runs under (its supervisor, the
// session) are never ended through a window: whoever owns a window must not
// be able to aim this at them.
bool PosixProcesses::mayEnd(ProcessId pid) {
  const auto info = readProcInfo(proc_, pid);
  if (!info || info->uid != static_cast<std::uint32_t>(getuid())) return false;
  ProcessId p = static_cast<ProcessId>(getpid());
  for (int depth = 0; p > 1 && depth < 64; ++depth) {
    if (p == pid) return false;
    const auto up = readProcInfo(proc_, p);
    if (!up) break;
    p = up->parent;
  }
  return pid != 1;
}

bool PosixProcesses::terminate(ProcessId pid, std::uint32_t) {
  // Never 0 or a negative number: kill() would hit a whole process group.
  if (!validPid(pid)) return false;
  // Hold the process before looking at it, so that the one checked is the one
  // signalled even should it end and its number be given out again.
  const int pidfd = openPidfd(pid);
  const bool ok = mayEnd(pid) && sendSignal(pidfd, pid, SIGKILL) == 0;
  if (pidfd >= 0) close(pidfd);
  reapChildren();
  return ok;
}

bool PosixProcesses::waitForExit(ProcessId pid, int ms) {
  if (!validPid(pid)) return true;
  int fd = openPidfd(pid);
  bool ended;
  if (fd < 0) {
    if (errno == ESRCH) return true;
    ended = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;  // no pidfds: look once
  } else {
    pollfd pfd{fd, POLLIN, 0};
    int r;
    do r = poll(&pfd, 1, ms < 0 ? 0 : ms);
    while (r < 0 && errno == EINTR);
    ended = r > 0;
    close(fd);
  }
  reapChildren();
  return ended;
}

ProcessId PosixProcesses::start(const std::string& path, ShowStyle) {
  reapChildren();
  if (path.empty()) return 0;
  // The path is the program itself: no shell, no splitting into arguments.
  std::string arg0 = path;
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return 0;
  children_.insert(pid);
  return static_cast<ProcessId>(pid);
}

void PosixProcesses::reapChildren() {
  for (auto it = children_.begin(); it != children_.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = children_.erase(it);
    else
      ++it;
  }
}

}  // namespace ov
