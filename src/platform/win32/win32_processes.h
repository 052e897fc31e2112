#pragma once
// Processes from Toolhelp snapshots, their paths from
// QueryFullProcessImageNameW, ended with TerminateProcess. This program and
// the processes it runs under are never ended, nor the system's own.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>

#include "platform/ports/processes.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

class Win32Processes : public Processes {
 public:
  explicit Win32Processes(const AnsiText& text) : text_(text) {}
  ~Win32Processes() override;
  Win32Processes(const Win32Processes&) = delete;
  Win32Processes& operator=(const Win32Processes&) = delete;

  std::optional<std::vector<ProcessEntry>> snapshot() override;
  std::uint32_t openProcess(ProcessId pid) override;
  bool enableDebugPrivilege(bool enable) override;
  bool terminate(ProcessId pid, std::uint32_t exitCode) override;
  bool waitForExit(ProcessId pid, int ms) override;
  ProcessId start(const std::string& path, ShowStyle style) override;

  // The process itself and its parents, nearest first, as far as they still
  // run (a parent's number given out again to a younger process ends the chain).
  static std::vector<ProcessId> ancestry();
  // The process that owns the desktop window; never ended.
  static ProcessId desktopOwner();

 private:
  std::string imagePath(ProcessId pid, const wchar_t* shortName);
  // Handles reported to the server stay open for a while, a few at a time.
  std::map<ProcessId, HANDLE> handles_;
  std::deque<ProcessId> handleOrder_;
  const AnsiText& text_;
};

// Turns a named privilege of the process token on or off; false when the
// token does not hold it.
bool setPrivilege(const wchar_t* name, bool enable);

}  // namespace ov::win32
