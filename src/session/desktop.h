#pragma once
// The two desktop operations of the lock that act on the system directly:
// Ctrl+Alt+Del and the taskbar's Start button.
#include <cstdint>

#include "app/globals.h"
#include "platform/ports/system_info.h"
#include "platform/ports/window_system.h"
#include "session/session_record.h"

namespace ov {

class Desktop {
 public:
  Desktop(WindowSystem& windows, SystemInfo& system, Globals& globals, SessionRecord& session)
      : windows_(windows), system_(system), globals_(globals), session_(session) {}

  // Non-zero allows Ctrl+Alt+Del and the task list, 0 blocks them. On the NT
  // family only the flag changes; the hook window closes Task Manager.
  void EnableCtrlAltDel(std::int16_t state);
  // Removes the Start button when the profile's HideSB is 1.
  void HideStartButton();

 private:
  WindowSystem& windows_;
  SystemInfo& system_;
  Globals& globals_;
  SessionRecord& session_;
};

}  // namespace ov
