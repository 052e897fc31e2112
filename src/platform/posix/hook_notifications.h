#pragma once
// The hook library's window notifications on their way from its thread to the
// program's one thread: a queue inside the process, with a descriptor that the
// event loop watches. A notification that is already waiting is not queued
// again, and one about a window that was destroyed meanwhile is dropped, so a
// burst of notifications never grows past the windows it is about.
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "platform/ports/types.h"

namespace ov {

struct HookNotification {
  Hwnd target = 0;  // the window the hooks were set for
  std::uint32_t message = 0;
  Hwnd window = 0;  // the window it is about
  bool operator==(const HookNotification&) const = default;
};

class HookNotifications {
 public:
  HookNotifications();
  ~HookNotifications();
  HookNotifications(const HookNotifications&) = delete;
  HookNotifications& operator=(const HookNotifications&) = delete;

  // Any thread.
  void push(const HookNotification& n);
  // Readable while notifications wait (an eventfd); -1 when it could not be made.
  int fd() const { return fd_; }
  // The waiting notifications, oldest first; the queue is empty afterwards.
  std::vector<HookNotification> take();

 private:
  using Key = std::tuple<Hwnd, std::uint32_t, Hwnd>;
  static Key keyOf(const HookNotification& n) { return {n.target, n.message, n.window}; }
  void dropAbout(Hwnd target, Hwnd window);

  std::mutex m_;
  std::deque<HookNotification> queue_;
  std::set<Key> waiting_;
  int fd_ = -1;
};

}  // namespace ov
