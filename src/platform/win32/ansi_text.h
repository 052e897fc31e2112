#pragma once
// Text in the core is bytes of the café's ANSI code page; Win32's wide calls
// speak UTF-16. Every conversion of the Win32 adapters goes through here.
// The code page is the system's (GetACP) until the café's setting chooses
// another.
#include <string>
#include <string_view>

namespace ov::win32 {

class AnsiText {
 public:
  AnsiText();
  // False, with the code page unchanged, when the system cannot convert it.
  bool setCodePage(int codePage);
  int codePage() const { return codePage_; }

  std::wstring toWide(std::string_view bytes) const;
  // Characters the code page cannot hold become '?'.
  std::string fromWide(std::wstring_view text) const;

 private:
  unsigned codePage_;
};

}  // namespace ov::win32
