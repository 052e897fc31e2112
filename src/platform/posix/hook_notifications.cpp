/*
 * Holds a mutex-guarded queue, a set of the keys it contains for deduplication, and a nonblocking
 * eventfd whose counter is nonzero while entries wait. push may run on any thread.
 */
#include "platform/posix/hook_notifications.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ports/window_system.h"

namespace ov {

HookNotifications::HookNotifications() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HookNotifications::~HookNotifications() {
  if (fd_ >= 0) close(fd_);
}

void HookNotifications::dropAbout(Hwnd target, Hwnd window) {
  std::erase_if(queue_, [&](const HookNotification& q) {
    // Earlier destroyed notifications stay. For example, queued created and activated entries for
    // window W are removed when W's destroyed arrives.
    if (q.target != target || q.window != window || q.message == kHookWindowDestroyed) return false;
    waiting_.erase(keyOf(q));
    return true;
  });
}

void HookNotifications::push(const HookNotification& n) {
  std::lock_guard lock(m_);
  // Gone before it was looked at: there is nothing left to report or close.
  if (n.message == kHookWindowDestroyed) dropAbout(n.target, n.window);
  if (!waiting_.insert(keyOf(n)).second) return;
  queue_.push_back(n);
  // Only the step from empty to one entry signals, because take drains everything and resets the
  // counter.
  if (queue_.size() == 1 && fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto w = write(fd_, &one, sizeof one);
  }
}

std::vector<HookNotification> HookNotifications::take() {
  std::lock_guard lock(m_);
  if (fd_ >= 0) {
    std::uint64_t count = 0;
    // Reading resets the counter so the descriptor stops being readable; when nothing was
    // signalled, the read simply fails.
    [[maybe_unused]] auto r = read(fd_, &count, sizeof count);
  }
  std::vector<HookNotification> out(queue_.begin(), queue_.end());
  queue_.clear();
  waiting_.clear();
  return out;
}

}  // namespace ov
