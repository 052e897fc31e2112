#pragma once
// Text in the core is bytes of the café's code page (Windows-1252 unless the
// café's character set or the machine's settings choose another); Qt speaks
// Unicode. Conversion happens here and nowhere else, through the toolkit's
// converters (ICU). For the user-interface thread only.
#include <QString>
#include <string>
#include <string_view>

namespace ov::qt {

// Chooses the code page of every later conversion (1252, 1250, 1251, 932,
// ...). False, with the code page unchanged, when there is no converter.
bool setCodePage(int codePage);
int codePage();

QString fromAnsi(std::string_view bytes);
// Characters the code page cannot hold become '?'.
std::string toAnsi(const QString& text);

}  // namespace ov::qt
