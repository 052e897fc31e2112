/*
 * Answers questions about the machine and the running process through Win32 calls, turning the
 * wide-character results into narrow text through the shared AnsiText. The UI thread id is
 * captured in the constructor, so uiThreadId reports whichever thread built the object. A
 * single-instance mutex, once claimed, stays open until the destructor closes it.
 */
#include "platform/win32/win32_system_info.h"

namespace ov::win32 {

Win32SystemInfo::Win32SystemInfo(const AnsiText& text, std::wstring mutexName)
    : text_(text), mutexName_(std::move(mutexName)), uiThread_(GetCurrentThreadId()) {}

Win32SystemInfo::~Win32SystemInfo() {
  if (mutex_) CloseHandle(mutex_);
}

std::uint32_t Win32SystemInfo::platformId() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&v)) return 0;
#pragma GCC diagnostic pop
  return v.dwPlatformId;
}

std::optional<std::string> Win32SystemInfo::computerName() {
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = static_cast<DWORD>(std::size(buf));
  if (!GetComputerNameW(buf, &size)) return std::nullopt;
  return text_.fromWide({buf, size});
}

std::string Win32SystemInfo::programFolder() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  if (n == 0 || n >= std::size(buf)) return currentDirectory();
  std::wstring path(buf, n);
  // Cuts the path at its last slash or backslash: C:\App\client.exe gives C:\App, and a bare name
  // with no separator gives an empty string.
  path.resize(path.find_last_of(L"\\/") == std::wstring::npos ? 0 : path.find_last_of(L"\\/"));
  return text_.fromWide(path);
}

std::string Win32SystemInfo::currentDirectory() {
  wchar_t buf[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buf)), buf);
  // When the path does not fit, GetCurrentDirectoryW returns the size it needs, which is larger
  // than the buffer; that case gives an empty string, as failure does.
  if (n == 0 || n >= std::size(buf)) return {};
  return text_.fromWide({buf, n});
}

bool Win32SystemInfo::setScreenSaverRunning(bool running) {
  BOOL previous = FALSE;
  return SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0) != 0;
}

bool Win32SystemInfo::claimSingleInstance() {
  if (mutex_) return true;
  HANDLE m = CreateMutexW(nullptr, TRUE, mutexName_.c_str());
  const DWORD error = GetLastError();
  if (!m) return error != ERROR_ACCESS_DENIED;  // held by another account's copy; otherwise cannot tell
  // The mutex existed already, so another copy in this session holds it: the extra handle is
  // closed and the claim fails.
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(m);
    return false;
  }
  mutex_ = m;
  return true;
}

}  // namespace ov::win32
