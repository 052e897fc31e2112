#pragma once
// The main window as receiver of the hook library's notifications: keeps the
// list of the customer's application windows, closes Task Manager while
// Ctrl+Alt+Del is blocked, reports windows to the café server and applies
// the disallowed-application rule and the desktop policies.
#include <cstdint>
#include <string>

#include "app/globals.h"
#include "app/services.h"
#include "lockdown/desktop_rules.h"
#include "lockdown/path_names.h"
#include "lockdown/process_control.h"
#include "platform/ports/hook_library.h"
#include "platform/ports/log.h"
#include "platform/ports/processes.h"
#include "platform/ports/window_system.h"
#include "session/desktop.h"
#include "session/session_record.h"

namespace ov {

class HookModule {
 public:
  HookModule(WindowSystem& windows, HookLibrary& hooks, Processes& processes, Globals& globals,
             SessionRecord& session, OVApplications& runningApps, ProcessControl& control,
             Desktop& desktop, DesktopRules& rules, ServerLink& link, Log& log)
      : windows_(windows), hooks_(hooks), processes_(processes), globals_(globals), session_(session),
        runningApps_(runningApps), control_(control), desktop_(desktop), rules_(rules), link_(link), log_(log) {}

  // Puts HookWindowProc in front of the main window (MainHwnd) and sets the
  // shell and CBT hooks; once.
  void InstallHooks();
  // Undoes InstallHooks; always lets the library go online again.
  void RemoveHooks();
  // One notification: 0x403 created, 0x405 activated, 0x408 destroyed; the
  // window's own handling sees it afterwards.
  void HookWindowProc(std::uint32_t message, Hwnd wParam);
  // The executable of a process ("" when none matches); sets
  // HookedProcessHandle when one does.
  std::string ExeNameFromProcessId(ProcessId pid);

  Hwnd HookedHwnd() const { return hookedHwnd_; }
  std::uint32_t HookedProcessHandle() const { return hookedProcessHandle_; }

 private:
  void hookCall(const char* what, void (HookLibrary::*call)());

  WindowSystem& windows_;
  HookLibrary& hooks_;
  Processes& processes_;
  Globals& globals_;
  SessionRecord& session_;
  OVApplications& runningApps_;
  ProcessControl& control_;
  Desktop& desktop_;
  DesktopRules& rules_;
  ServerLink& link_;
  Log& log_;
  Hwnd hookedHwnd_ = 0;
  std::uint32_t hookedProcessHandle_ = 0;
};

}  // namespace ov
