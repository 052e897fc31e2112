#pragma once
// Processes of the machine.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ports/types.h"

namespace ov {

struct ProcessEntry {
  std::string exe;  // executable path, or its short name when the path can't be read
  ProcessId pid = 0;
};

enum class ShowStyle { Normal = 1, Maximized = 3 };

class Processes {
 public:
  virtual ~Processes() = default;
  // Every process; nullopt when the enumeration itself fails.
  virtual std::optional<std::vector<ProcessEntry>> snapshot() = 0;
  // A handle number for the process (0 on failure), as reported to the server.
  virtual std::uint32_t openProcess(ProcessId pid) = 0;
  virtual bool enableDebugPrivilege(bool enable) = 0;
  virtual bool terminate(ProcessId pid, std::uint32_t exitCode) = 0;
  // True when the process ended within `ms` (or does not exist).
  virtual bool waitForExit(ProcessId pid, int ms) = 0;
  // Starts a program directly, never through a shell; 0 on failure.
  virtual ProcessId start(const std::string& path, ShowStyle style) = 0;
};

}  // namespace ov
