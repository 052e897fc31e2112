#include "guard/loop_priority.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace ov::guard {
namespace {

// Above ordinary programs and below the kernel's own threads (priority 50).
constexpr int kRealTimePriority = 10;
// CPU time the thread may use at real-time priority without waiting once:
// far more than any turn of the loop takes, far less than would starve
// the rest of the machine.
constexpr rlim_t kRealTimeSliceUs = 200000;
// A plain raised priority where real-time is refused.
constexpr int kNice = -10;

std::atomic<bool> dropped{false};

// The kernel's word that the thread kept the CPU too long: ordinary
// priority now, from inside the signal (the loop may never return).
void onCpuLimit(int) {
  sched_param ordinary{};
  sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary);
  dropped = true;
}

}  // namespace

bool LoopPriority::raiseRealTime() {
  struct sigaction on{};
  on.sa_handler = onCpuLimit;
  sigemptyset(&on.sa_mask);
  on.sa_flags = SA_RESTART;
  if (sigaction(SIGXCPU, &on, nullptr) != 0) return false;
  // Only the soft limit: its signal lowers the priority; the hard one would kill.
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? kRealTimeSliceUs : std::min(kRealTimeSliceUs, limit.rlim_max);
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  sched_param fifo{};
  fifo.sched_priority = kRealTimePriority;
  // The clients this thread starts begin with the ordinary priority.
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &fifo) == 0;
}

void LoopPriority::raise() {
  realTime_ = raiseRealTime();
  if (realTime_) {
    log_.write("ovguard", "the event loop runs at real-time priority " + std::to_string(kRealTimePriority));
    return;
  }
  const std::string why = std::strerror(errno);
  sched_param ordinary{};
  sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &ordinary);
  const bool niced = setpriority(PRIO_PROCESS, 0, kNice) == 0;
  log_.write("ovguard", "no real-time priority (" + why + "); " +
                            (niced ? "the event loop runs at nice " + std::to_string(kNice)
                                   : std::string("the event loop runs at the ordinary priority")));
}

void LoopPriority::restoreIfDropped() {
  if (!realTime_ || !dropped.exchange(false)) return;
  log_.write("ovguard", "the event loop kept the CPU too long at real-time priority; it has it again now that it waits");
  sched_param fifo{};
  fifo.sched_priority = kRealTimePriority;
  sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &fifo);
}

}  // namespace ov::guard
