/*
 * Applies two lock settings to the system: Ctrl+Alt+Del blocking outside the NT family, and
 * closing the taskbar's Start button when the profile asks.
 */
#include "session/desktop.h"

#include "app/platform_helpers.h"

namespace ov {

void Desktop::EnableCtrlAltDel(std::int16_t state) {
  globals_.CtrlAltDelEnabled = state != 0;
  if (IsWindowsNT(system_)) return;
  bool allow = state != 0;
  // Blocking (state 0) passes true and then 1; allowing passes false and 0.
  system_.setScreenSaverRunning(!allow);
  system_.registerServiceProcess(system_.processId(), allow ? 0 : 1);
}

void Desktop::HideStartButton() {
  if (session_.HideSB != 1) return;
  // Only a taskbar whose title is empty matches.
  Hwnd tray = windows_.findWindow("Shell_TrayWnd", "");
  if (tray == 0) return;
  Hwnd button = windows_.findChildWindow(tray, "Button");
  if (button == 0) return;
  windows_.sendClose(button);
}

}  // namespace ov
