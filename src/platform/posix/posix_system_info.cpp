/*
 * Answers machine facts from the kernel and /proc. It allows one instance per user and display by
 * holding an exclusive flock on a lock file for as long as this object lives.
 */
#include "platform/posix/posix_system_info.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace ov {

// Records the kernel thread id of the constructing thread, so the object must be built on the UI
// thread.
PosixSystemInfo::PosixSystemInfo() : uiThread_(static_cast<ThreadId>(syscall(SYS_gettid))) {}

PosixSystemInfo::~PosixSystemInfo() {
  if (lockFd_ >= 0) close(lockFd_);
}

std::optional<std::string> PosixSystemInfo::computerName() {
  char buf[256] = {};
  // The zeroed buffer and the byte held back keep the name terminated even if it was truncated.
  if (gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return std::string(buf);
}

std::string PosixSystemInfo::programFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return currentDirectory();
  return exe.parent_path().string();
}

std::string PosixSystemInfo::currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

ProcessId PosixSystemInfo::processId() { return static_cast<ProcessId>(getpid()); }

std::string PosixSystemInfo::lockFilePath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && *runtime ? runtime : "/tmp";
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  for (char& c : display)
    if (c == '/' || c == ':') c = '_';
  // Example: uid 1000, DISPLAY ":0" and XDG_RUNTIME_DIR /run/user/1000 give
  // /run/user/1000/ovclient-1000-_0.lock.
  return dir + "/ovclient-" + std::to_string(getuid()) + "-" + display + ".lock";
}

bool PosixSystemInfo::claimSingleInstance() {
  if (lockFd_ >= 0) return true;
  int fd = open(lockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // cannot tell: do not refuse to start
  // With LOCK_NB, a second instance fails at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd_ = fd;
  return true;
}

}  // namespace ov
