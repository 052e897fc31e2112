#pragma once
// What /proc tells about one process: its parent, its user and when it started.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ports/types.h"

namespace ov {

struct ProcInfo {
  ProcessId parent = 0;
  std::uint32_t uid = 0;          // real user id
  std::uint64_t startTicks = 0;   // clock ticks after boot
};

// nullopt when the process does not exist or its files cannot be read.
std::optional<ProcInfo> readProcInfo(const std::string& procRoot, ProcessId pid);

// The clock of `startTicks`, now.
std::uint64_t bootTicksNow();

}  // namespace ov
