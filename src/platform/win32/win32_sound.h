#pragma once
// Plays a wave file without waiting (the default sound when it is missing);
// false when nothing could be played.
#include <string>

namespace ov::win32 {

bool playSound(const std::wstring& file);

}  // namespace ov::win32
