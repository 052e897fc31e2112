#pragma once
// Facts about the machine from Win32. One copy per user session: a named
// mutex in the session's own namespace.
#include <windows.h>

#include "platform/ports/system_info.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

inline constexpr const wchar_t* kSingleInstanceMutex = L"Local\\OrvaneWorkstationClient";

class Win32SystemInfo : public SystemInfo {
 public:
  // `mutexName`: tests choose another, so they do not meet a running client.
  explicit Win32SystemInfo(const AnsiText& text, std::wstring mutexName = kSingleInstanceMutex);
  ~Win32SystemInfo() override;
  Win32SystemInfo(const Win32SystemInfo&) = delete;
  Win32SystemInfo& operator=(const Win32SystemInfo&) = delete;

  std::uint32_t platformId() override;
  std::optional<std::string> computerName() override;
  std::string programFolder() override;
  std::string currentDirectory() override;
  ProcessId processId() override { return GetCurrentProcessId(); }
  ThreadId uiThreadId() override { return uiThread_; }
  bool setScreenSaverRunning(bool running) override;
  bool registerServiceProcess(ProcessId, int) override { return false; }  // the 9x family only
  bool claimSingleInstance() override;

 private:
  const AnsiText& text_;
  std::wstring mutexName_;
  ThreadId uiThread_;
  HANDLE mutex_ = nullptr;
};

}  // namespace ov::win32
