#pragma once
// The diagnostic log: a file under %ProgramData%\Orvane (kept small: the
// old half moves to .old) and the Windows event log.
#include <cstdint>
#include <string>

#include "platform/ports/log.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

class Win32Log : public Log {
 public:
  // `file` empty: %ProgramData%\Orvane\ovclient.log.
  explicit Win32Log(const AnsiText& text, std::wstring file = {}, std::uintmax_t maxBytes = 256 * 1024);
  ~Win32Log() override;
  Win32Log(const Win32Log&) = delete;
  Win32Log& operator=(const Win32Log&) = delete;

  void write(const std::string& where, const std::string& what) override;
  const std::wstring& file() const { return file_; }
  // False once the event log refused an entry.
  bool eventLogWorks() const { return eventLogWorks_; }

  static std::wstring defaultFile();

 private:
  void appendToFile(const std::string& line);

  const AnsiText& text_;
  std::wstring file_;
  std::uintmax_t maxBytes_;
  void* eventSource_ = nullptr;
  bool eventLogWorks_ = true;
};

}  // namespace ov::win32
