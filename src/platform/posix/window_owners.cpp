/*
 * Accepts the X server's pid for a window only when /proc shows it owned by this program's uid and
 * started no later than that (window, pid) pair was first seen. order_ drops the oldest pairs
 * beyond kRemembered.
 */
#include "platform/posix/window_owners.h"

#include <unistd.h>

#include "platform/posix/proc_info.h"

namespace ov {

WindowOwners::WindowOwners(std::string procRoot)
    : proc_(std::move(procRoot)), sessionUid_(static_cast<std::uint32_t>(getuid())) {}

ProcessId WindowOwners::check(Hwnd window, ProcessId reported) {
  if (reported == 0) return 0;
  const auto info = readProcInfo(proc_, reported);
  if (!info || info->uid != sessionUid_) return 0;
  const auto key = std::make_pair(window, reported);
  auto seen = firstSeen_.find(key);
  if (seen == firstSeen_.end()) {
    if (order_.size() >= kRemembered) {
      firstSeen_.erase(order_.front());
      order_.pop_front();
    }
    seen = firstSeen_.emplace(key, bootTicksNow()).first;
    order_.push_back(key);
  }
  return info->startTicks <= seen->second ? reported : 0;
}

}  // namespace ov
