#pragma once
// Facts about the machine on POSIX; the single-instance rule is a lock file
// held with flock, one per user and display, in the user's runtime directory.
#include <string>

#include "platform/ports/system_info.h"

namespace ov {

class PosixSystemInfo : public SystemInfo {
 public:
  PosixSystemInfo();
  ~PosixSystemInfo() override;
  std::uint32_t platformId() override { return kPlatformNT; }  // the NT rules apply
  std::optional<std::string> computerName() override;
  std::string programFolder() override;
  std::string currentDirectory() override;
  ProcessId processId() override;
  ThreadId uiThreadId() override { return uiThread_; }
  bool setScreenSaverRunning(bool) override { return true; }  // the saver hook does this
  bool registerServiceProcess(ProcessId, int) override { return false; }
  bool claimSingleInstance() override;
  // Where the lock file lives: $XDG_RUNTIME_DIR or /tmp, named per user and display.
  static std::string lockFilePath();

 private:
  ThreadId uiThread_;
  int lockFd_ = -1;
};

}  // namespace ov
