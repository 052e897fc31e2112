#pragma once
// The global module's platform operations, over the ports.
#include <cstdint>
#include <string>

#include "platform/ports/platform.h"

namespace ov {

// Flag True (-1) puts the window on top of the top-most band; any other
// value, 1 included, takes it out.
void SetTopMost(WindowSystem& windows, Hwnd window, std::int16_t flag);
// Brings a window to the front even while another thread owns the foreground.
void ForceForeground(WindowSystem& windows, Hwnd window, ThreadId thread);
std::uint32_t GetPlatformId(SystemInfo& system);
bool IsWindowsNT(SystemInfo& system);
// True when the system accepted the request.
bool ShutdownComputer(Power& power, SystemInfo& system);
bool RestartComputer(Power& power, SystemInfo& system);
std::string GetComputerNameText(SystemInfo& system);

constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

}  // namespace ov
