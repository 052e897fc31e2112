#include "platform/win32/win32_sound.h"

#include <windows.h>
#include <mmsystem.h>

namespace ov::win32 {

// A missing file plays the system's default sound, as the caller expects.
bool playSound(const std::wstring& file) {
  return PlaySoundW(file.c_str(), nullptr, SND_FILENAME | SND_ASYNC) != 0;
}

}  // namespace ov::win32
