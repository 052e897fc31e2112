/*
 * A single-threaded poll loop: each pass polls the watched descriptors until the nearest timer is
 * due, calls the callbacks of readable ones, then runs the due timers; callbacks may watch,
 * unwatch, add or cancel timers, or stop the loop.
 */
#include "guard/event_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace ov::guard {

void EventLoop::watch(int fd, std::function<void()> onReadable) { watches_[fd] = std::move(onReadable); }

void EventLoop::unwatch(int fd) { watches_.erase(fd); }

int EventLoop::after(int ms, std::function<void()> task) {
  const int id = nextTimer_++;
  timers_[id] = {Clock::now() + std::chrono::milliseconds(ms), std::move(task)};
  return id;
}

void EventLoop::cancel(int id) { timers_.erase(id); }

int EventLoop::msToNextTimer() const {
  if (timers_.empty()) return -1;
  auto due = timers_.begin()->second.due;
  for (const auto& [id, t] : timers_) due = std::min(due, t.due);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  // The +1 makes up for truncation: due in 2.7 ms gives 2, so the wait is 3; an overdue timer
  // gives 0, and no wait exceeds 60 s.
  return static_cast<int>(std::clamp<long long>(ms + 1, 0, 60000));
}

void EventLoop::runDueTimers() {
  const auto now = Clock::now();
  std::vector<int> due;
  for (const auto& [id, t] : timers_)
    if (t.due <= now) due.push_back(id);
  for (int id : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // cancelled by an earlier task
    // Taken out and erased before it runs, so the task may cancel other timers or schedule itself
    // again.
    auto task = std::move(it->second.task);
    timers_.erase(it);
    task();
  }
}

void EventLoop::run() {
  running_ = true;
  while (running_) {
    std::vector<pollfd> fds;
    for (const auto& [fd, cb] : watches_) fds.push_back({fd, POLLIN, 0});
    const int n = poll(fds.data(), fds.size(), msToNextTimer());
    if (n < 0 && errno != EINTR) break;
    for (const auto& p : fds) {
      if (!p.revents) continue;
      auto it = watches_.find(p.fd);
      if (it == watches_.end()) continue;  // unwatched by an earlier callback
      if (p.revents & POLLNVAL) {
        // Closed behind the loop's back: it would wake every poll at once.
        watches_.erase(it);
        continue;
      }
      // A copy: the callback may unwatch its own descriptor and destroy the stored function while
      // it runs.
      auto cb = it->second;
      cb();
      if (!running_) return;
    }
    runDueTimers();
  }
}

}  // namespace ov::guard
