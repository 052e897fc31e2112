// ovclient-supervisor: starts the client with the customer's desktop session
// and starts it again whenever it ends without the café asking for it, so a
// customer who kills the client finds the PC locked again at once.
//
//   ovclient-supervisor [program [arguments]]
//
// Without arguments it runs "ovclient" from its own folder. One supervisor
// guards a user's display; a second one waits until the first is gone and
// then takes over.
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/linux/supervisor/restart_policy.h"

extern char** environ;

namespace {

using ov::supervisor::ChildEnd;
using ov::supervisor::Decision;
using ov::supervisor::RestartPolicy;

volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int number) { stopSignal = number; }

// SIGTERM and SIGHUP come when the desktop session ends (or systemd stops
// the unit): pass them on to the client and end without a restart. No
// SA_RESTART, so that a wait returns at once.
void watchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

[[noreturn]] void endBySignal(int number) {
  std::signal(number, SIG_DFL);
  raise(number);
  std::_Exit(128 + number);
}

std::string programFolder() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string path(buf.data(), static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string lockFilePath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir = runtime && *runtime ? runtime : "/tmp";
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  for (char& c : display)
    if (c == '/' || c == ':') c = '_';
  return dir + "/ovclient-supervisor-" + std::to_string(getuid()) + "-" + display + ".lock";
}

// Blocks while another supervisor guards this display. Returns false when a
// stop signal came first.
bool becomeTheSupervisor() {
  const std::string path = lockFilePath();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    syslog(LOG_WARNING, "cannot open %s: %s; supervising without it", path.c_str(), std::strerror(errno));
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  syslog(LOG_INFO, "another supervisor guards this display; standing by");
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR || stopSignal) return false;
  }
  return stopSignal == 0;  // the descriptor stays open: the lock lasts the run
}

// The display still answers: the desktop session goes on.
bool sessionAlive() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool alive = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return alive;
}

pid_t spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    errno = err;
    return -1;
  }
  return pid;
}

// Waits for the child; a stop signal meanwhile is passed on to it.
int waitFor(pid_t child) {
  bool passedOn = false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0;
    if (stopSignal && !passedOn) {
      kill(child, stopSignal);
      passedOn = true;
    }
  }
  return status;
}

void sleepMs(int ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR && !stopSignal) {
  }
}

long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  openlog("ovclient-supervisor", LOG_PID | LOG_PERROR, LOG_USER);
  std::vector<std::string> command;
  for (int i = 1; i < argc; ++i) command.emplace_back(argv[i]);
  if (command.empty()) command.push_back(programFolder() + "/ovclient");

  watchStopSignals();
  if (!becomeTheSupervisor()) endBySignal(stopSignal);

  RestartPolicy policy;
  for (;;) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = spawn(command);
    ChildEnd end;
    if (child < 0) {
      syslog(LOG_ERR, "cannot start %s: %s", command[0].c_str(), std::strerror(errno));
      end = {true, 127, msSince(started)};
    } else {
      syslog(LOG_INFO, "started %s, process %d", command[0].c_str(), static_cast<int>(child));
      const int status = waitFor(child);
      end = {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), msSince(started)};
    }
    if (stopSignal) {
      syslog(LOG_INFO, "stopping on signal %d; the client ended with %s", static_cast<int>(stopSignal),
             ov::supervisor::describe(end).c_str());
      endBySignal(stopSignal);
    }
    const Decision d = policy.onChildEnd(end, sessionAlive());
    syslog(d.restart ? LOG_WARNING : LOG_INFO, "the client ended with %s: %s; %s", ov::supervisor::describe(end).c_str(),
           d.why.c_str(), d.restart ? "starting it again" : "done");
    if (!d.restart) return 0;
    if (d.delayMs > 0) sleepMs(d.delayMs);
    if (stopSignal) endBySignal(stopSignal);
  }
}
