/*
 * Turns the port's kExit* flags into InitiateShutdownW flags and starts a planned shutdown or
 * restart of this machine. The process's shutdown privilege must be enabled, through
 * enableShutdownPrivilege, for that call to be allowed. Each refusal is logged with its error
 * code.
 */
#include "platform/win32/win32_power.h"

#include <windows.h>

#include "platform/win32/win32_processes.h"

namespace ov::win32 {

void Win32Power::setNormalPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

bool Win32Power::enableShutdownPrivilege() {
  if (setPrivilege(L"SeShutdownPrivilege", true)) return true;
  log_.write("power", "the shutdown privilege was refused (error " + std::to_string(GetLastError()) + ")");
  return false;
}

unsigned long shutdownFlags(unsigned exitFlags) {
  unsigned long flags = 0;
  // Reboot wins when several flags are set: kExitReboot | kExitShutdown gives SHUTDOWN_RESTART.
  if (exitFlags & kExitReboot)
    flags = SHUTDOWN_RESTART;
  else if (exitFlags & (kExitPowerOff | kExitShutdown))
    flags = SHUTDOWN_POWEROFF;
  else
    return 0;
  // Force is added only to a restart or shutdown; kExitForce alone returns 0.
  if (exitFlags & kExitForce) flags |= SHUTDOWN_FORCE_OTHERS | SHUTDOWN_FORCE_SELF;
  return flags;
}

bool Win32Power::exitWindows(unsigned exitFlags) {
  const unsigned long flags = shutdownFlags(exitFlags);
  if (flags == 0) return false;
  const DWORD r = InitiateShutdownW(nullptr, nullptr, 0, flags, SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED);
  if (r == ERROR_SUCCESS) return true;
  log_.write("power", std::string(flags & SHUTDOWN_RESTART ? "restart" : "shutdown") + " refused (error " +
                          std::to_string(r) + ")");
  return false;
}

}  // namespace ov::win32
