/*
 * Thin wrappers that perform the global module's platform operations through the WindowSystem,
 * SystemInfo and Power ports. Shutdown and restart share one private helper. It sets normal
 * priority, obtains the shutdown right on the NT family, and then asks the system to exit with the
 * given flags.
 */
#include "app/platform_helpers.h"

namespace ov {
namespace {

bool exitWithPrivilege(Power& power, SystemInfo& system, unsigned flags) {
  power.setNormalPriority();
  // The 9x family has no privileges: the right counts as granted.
  bool granted = IsWindowsNT(system) ? power.enableShutdownPrivilege() : true;
  // The exit request is made only when the right was granted; a refused privilege returns false
  // without calling exitWindows.
  return granted && power.exitWindows(flags);
}

}  // namespace

void SetTopMost(WindowSystem& windows, Hwnd window, std::int16_t flag) {
  windows.setTopMost(window, flag == kTrue);
}

void ForceForeground(WindowSystem& windows, Hwnd window, ThreadId thread) {
  ThreadId foreground = windows.foregroundThread();
  if (foreground != thread) {
    // The foreground owner's input is joined to the given thread just for the call, then separated
    // again.
    windows.attachThreadInput(foreground, thread, true);
    windows.setForegroundWindow(window);
    windows.attachThreadInput(foreground, thread, false);
  } else {
    windows.setForegroundWindow(window);
  }
}

std::uint32_t GetPlatformId(SystemInfo& system) { return system.platformId(); }

bool IsWindowsNT(SystemInfo& system) { return (GetPlatformId(system) & 2) != 0; }

bool ShutdownComputer(Power& power, SystemInfo& system) {
  return exitWithPrivilege(power, system, kExitShutdown | kExitForce | kExitPowerOff);
}

bool RestartComputer(Power& power, SystemInfo& system) {
  return exitWithPrivilege(power, system, kExitReboot | kExitForce);
}

std::string GetComputerNameText(SystemInfo& system) { return system.computerName().value_or(""); }

}  // namespace ov
