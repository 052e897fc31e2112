#include "platform/win32/ansi_text.h"

#include <windows.h>

namespace ov::win32 {

AnsiText::AnsiText() : codePage_(GetACP()) {}

bool AnsiText::setCodePage(int codePage) {
  if (codePage <= 0 || !IsValidCodePage(static_cast<UINT>(codePage))) return false;
  codePage_ = static_cast<unsigned>(codePage);
  return true;
}

std::wstring AnsiText::toWide(std::string_view bytes) const {
  if (bytes.empty()) return {};
  const int n = MultiByteToWideChar(codePage_, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage_, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

// No best fit: a character the code page lacks must not turn into a
// look-alike (a quote, a slash) that means something to the reader.
std::string AnsiText::fromWide(std::wstring_view text) const {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage_, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace ov::win32
