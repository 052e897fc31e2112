#pragma once
// Text in the core is bytes of the Windows-1252 code page; Qt speaks Unicode.
// Conversion happens here and nowhere else.
#include <QString>
#include <string>
#include <string_view>

namespace ov::qt {

QString fromAnsi(std::string_view bytes);
// Characters the code page cannot hold become '?'.
std::string toAnsi(const QString& text);

}  // namespace ov::qt
