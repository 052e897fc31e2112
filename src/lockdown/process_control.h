#pragma once
// Power over other programs: the list of the customer's application
// windows, closing a window (and ending its program if it will not close),
// the disallowed-application rule and finding a process by name.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/form.h"
#include "lockdown/logon_profile.h"
#include "platform/ports/log.h"
#include "platform/ports/processes.h"
#include "platform/ports/system_info.h"
#include "platform/ports/window_system.h"

namespace ov {

class ProcessControl;

// One application window recorded during a customer session.
struct OVApplication {
  Hwnd hWnd = 0;
  ov::ProcessId ProcessId = 0;
  std::string Name;  // executable file name, without folder
  bool Desktop = false;

  void Show(WindowSystem& windows) const {
    if (stillOurs(windows)) windows.showWindow(hWnd, true);
  }
  void Hide(WindowSystem& windows) const {
    if (stillOurs(windows)) windows.showWindow(hWnd, false);
  }
  void Terminate(ProcessControl& control) const;
  // A window system may give a new window the handle of one that has gone
  // (X11 does so at once): a record acts only on the window it was made for.
  bool stillOurs(WindowSystem& windows) const {
    const ov::ProcessId owner = windows.windowProcess(hWnd);
    return ProcessId == 0 || owner == 0 || owner == ProcessId;
  }
};

// The keyed list of application windows ("K" + decimal handle), in insertion
// order.
class OVApplications {
 public:
  static std::string keyOf(Hwnd window) { return "K" + std::to_string(window); }

  // A key that exists already keeps its older entry.
  void Add(const OVApplication& item, const std::string& key);
  // By key, or by 1-based position; null when there is none.
  const OVApplication* Item(const std::string& key) const;
  const OVApplication* Item(std::size_t position) const;
  std::size_t Count() const { return entries_.size(); }
  // A key that is not in the list is ignored.
  void Remove(const std::string& key);
  // Closes every window (ending its program if need be) and empties the list.
  void CleanUp(ProcessControl& control);

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<std::string, OVApplication>> entries_;
};

class ProcessControl {
 public:
  ProcessControl(WindowSystem& windows, Processes& processes, SystemInfo& system, FormRegistry& forms,
                 LogonProfile& profile, Log& log)
      : windows_(windows), processes_(processes), system_(system), forms_(forms), profile_(profile), log_(log) {}

  // Closes a window unless it is one of the program's own forms.
  void CloseForeignWindow(Hwnd window);
  // One of the program's own loaded forms.
  bool isOwnWindow(Hwnd window) const { return forms_.isOwnWindow(window); }
  // Posts a close, waits up to 300 ms for the program to end, and ends it
  // when the window still exists.
  void CloseAndKillWindow(Hwnd window);
  // Closes the window when `exename` is in the profile's
  // DisallowedApplications list (whole text, any letter case).
  void DisallowedApplication(Hwnd window, const std::string& exename);

  // (Name, ProcessId) of every process, in enumeration order.
  const std::vector<ProcessEntry>& BuildProcessList();
  // The first process whose file name equals `name` in any letter case; its
  // full name replaces `name`. 0 when none.
  ProcessId FindProcessIdByName(std::string& name);
  // True when the process was ended.
  bool KillProcess(ProcessId pid, std::uint32_t exitCode);

  WindowSystem& windows() { return windows_; }

 private:
  WindowSystem& windows_;
  Processes& processes_;
  SystemInfo& system_;
  FormRegistry& forms_;
  LogonProfile& profile_;
  Log& log_;
  std::vector<ProcessEntry> processList_;
};

// Server command 19: close every recorded application window.
void CleanUpApplications(OVApplications& apps, ProcessControl& control);

}  // namespace ov
