#pragma once
// Facts about the machine and the running program.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ports/types.h"

namespace ov {

constexpr std::uint32_t kPlatform9x = 1, kPlatformNT = 2;

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual std::uint32_t platformId() = 0;  // 0 when unknown
  virtual std::optional<std::string> computerName() = 0;
  virtual std::string programFolder() = 0;  // without a trailing separator
  virtual std::string currentDirectory() = 0;
  virtual ProcessId processId() = 0;
  virtual ThreadId uiThreadId() = 0;
  // Tells the system a screen saver runs (blocks task switching on the 9x family).
  virtual bool setScreenSaverRunning(bool running) = 0;
  virtual bool registerServiceProcess(ProcessId pid, int type) = 0;
  // True when no other copy of the program runs for this user and display;
  // the claim lasts as long as the process.
  virtual bool claimSingleInstance() = 0;
};

}  // namespace ov
