/*
 * Writes each line twice: to a text file with a local-time stamp, which moves to .old once it
 * would grow past maxBytes_, and to the Windows event log as a warning. The event source is
 * registered once in the constructor, and a missing source or a refused report only clears
 * eventLogWorks_.
 */
#include "platform/win32/win32_log.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ov::win32 {

std::wstring Win32Log::defaultFile() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"ProgramData", buf, MAX_PATH);
  // A ProgramData value that is missing or does not fit falls back to the fixed path.
  const std::wstring base = n > 0 && n < MAX_PATH ? std::wstring(buf, n) : L"C:\\ProgramData";
  return base + L"\\Orvane\\ovclient.log";
}

Win32Log::Win32Log(const AnsiText& text, std::wstring file, std::uintmax_t maxBytes)
    : text_(text), file_(file.empty() ? defaultFile() : std::move(file)), maxBytes_(maxBytes) {
  std::error_code ec;
  // Errors are ignored here and do not stop construction.
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
  eventSource_ = RegisterEventSourceW(nullptr, L"Orvane Workstation");
}

Win32Log::~Win32Log() {
  if (eventSource_) DeregisterEventSource(static_cast<HANDLE>(eventSource_));
}

void Win32Log::write(const std::string& where, const std::string& what) {
  const std::string line = where + ": " + what;
  appendToFile(line);
  const std::wstring wide = text_.toWide(line);
  const wchar_t* strings[] = {wide.c_str()};
  if (!eventSource_ ||
      !ReportEventW(static_cast<HANDLE>(eventSource_), EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr))
    eventLogWorks_ = false;
}

void Win32Log::appendToFile(const std::string& line) {
  std::error_code ec;
  const std::filesystem::path path(file_);
  // ec is checked so a missing file is never renamed. Example: a 262,100-byte file plus a 60-byte
  // line gives 262,160, past the default 262,144, so the file moves to .old and the line starts a
  // new file.
  if (std::filesystem::file_size(path, ec) + line.size() > maxBytes_ && !ec) {
    std::filesystem::path old = path;
    old += L".old";
    std::filesystem::rename(path, old, ec);
  }
  SYSTEMTIME t;
  GetLocalTime(&t);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << stamp << line << "\r\n";
}

}  // namespace ov::win32
