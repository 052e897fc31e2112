#include "guard/account_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace ov::guard {
namespace {

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

int pidfdKill(int fd) { return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }

// The process behind a pidfd has ended (or is a zombie).
bool ended(int pidfd) {
  pollfd p{pidfd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

bool writeFile(const std::string& path, const char* text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const auto n = write(fd, text, std::char_traits<char>::length(text));
  close(fd);
  return n > 0;
}

struct Status {
  bool zombie = false;
  uid_t ids[4] = {};  // real, effective, saved, file system
  bool read = false;
};

Status statusOf(pid_t pid) {
  Status s;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("State:", 0) == 0) {
      s.zombie = line.find('Z') != std::string::npos || line.find('X') != std::string::npos;
    } else if (line.rfind("Uid:", 0) == 0) {
      std::istringstream ids(line.substr(4));
      s.read = static_cast<bool>(ids >> s.ids[0] >> s.ids[1] >> s.ids[2] >> s.ids[3]);
    }
  }
  return s;
}

}  // namespace

AccountProcesses::AccountProcesses(uid_t uid, Log& log, std::string cgroupRoot, std::vector<UidRange> subordinate)
    : uid_(uid), log_(log), cgroupRoot_(std::move(cgroupRoot)), subordinate_(std::move(subordinate)) {}

bool AccountProcesses::isAccounts(uid_t id) const {
  if (id == uid_) return true;
  for (const auto& [first, count] : subordinate_)
    if (id != 0 && id >= first && id - first < count) return true;
  return false;
}

bool AccountProcesses::owns(pid_t pid) const {
  const Status s = statusOf(pid);
  if (!s.read || s.zombie) return false;
  for (uid_t id : s.ids)
    if (isAccounts(id)) return true;
  return false;
}

std::vector<UidRange> subordinateUids(const std::string& file, const std::string& name, uid_t uid) {
  std::vector<UidRange> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string owner, first, count;
    if (!std::getline(fields, owner, ':') || !std::getline(fields, first, ':') || !std::getline(fields, count))
      continue;
    if (owner != name && owner != std::to_string(uid)) continue;
    try {
      out.emplace_back(static_cast<uid_t>(std::stoul(first)), static_cast<uid_t>(std::stoul(count)));
    } catch (const std::exception&) {
    }
  }
  return out;
}

// systemd's slice of the user: the session scopes, user@UID.service and
// every unit it started. cgroup.kill ends them all at once, also a process
// that forks meanwhile; without it the slice is frozen first.
bool AccountProcesses::killCgroup() {
  const std::string slice = cgroupRoot_ + "/user.slice/user-" + std::to_string(uid_) + ".slice";
  if (access((slice + "/cgroup.procs").c_str(), F_OK) != 0) return false;
  if (writeFile(slice + "/cgroup.kill", "1")) {
    log_.write("processes", "killed the cgroup " + slice);
    return true;
  }
  const bool frozen = writeFile(slice + "/cgroup.freeze", "1");
  // The processes of every cgroup below the slice.
  std::vector<std::string> folders{slice};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::ifstream procs(folders[i] + "/cgroup.procs");
    for (pid_t pid; procs >> pid;) {
      const int fd = pidfdOpen(pid);
      if (fd >= 0) {
        pidfdKill(fd);
        close(fd);
      }
    }
    if (DIR* d = opendir(folders[i].c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_type == DT_DIR && e->d_name[0] != '.') folders.push_back(folders[i] + "/" + e->d_name);
      closedir(d);
    }
  }
  if (frozen) writeFile(slice + "/cgroup.freeze", "0");
  log_.write("processes", std::string("killed the processes of the cgroup ") + slice + (frozen ? ", frozen" : ""));
  return true;
}

// One search of /proc; the number of processes of the account it found.
int AccountProcesses::killRound() {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  int found = 0;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long n = std::strtol(e->d_name, &end, 10);
    if (!end || *end || n <= 0) continue;
    const pid_t pid = static_cast<pid_t>(n);
    if (!owns(pid)) continue;
    const int fd = pidfdOpen(pid);
    if (fd < 0) continue;  // gone already
    // Checked again through the pidfd's process: if the number was given
    // out anew between the search and the open, this is the new process.
    if (!ended(fd) && owns(pid) && !ended(fd)) {
      ++found;
      pidfdKill(fd);
    }
    close(fd);
  }
  closedir(proc);
  return found;
}

KillResult AccountProcesses::endAll() {
  KillResult r;
  if (uid_ == 0) {
    log_.write("processes", "refused to end the processes of root");
    return r;
  }
  killCgroup();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
  for (;;) {
    const int found = killRound();
    ++r.rounds;
    if (found == 0) {
      r.allGone = true;
      break;
    }
    if (found > 0) r.killed += found;
    if (std::chrono::steady_clock::now() > giveUp) break;
    // A killed process takes a moment to die; do not spin on it.
    if (r.rounds > 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!r.allGone)
    log_.write("processes", "processes of user " + std::to_string(uid_) + " are still running after " +
                                std::to_string(kGiveUpMs / 1000) + " s of killing");
  return r;
}

}  // namespace ov::guard
