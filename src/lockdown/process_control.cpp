/*
 * Closes and ends programs for the client and keeps the list of the customer's application
 * windows. CloseForeignWindow() spares the client's own forms. CloseAndKillWindow() spares the
 * client's own process, asks a window to close, and ends its process if the window outlives a
 * short wait. DisallowedApplication() applies the profile's list through it, and the process
 * lookups take a fresh snapshot on each call.
 */
#include "lockdown/process_control.h"

#include <algorithm>

#include "app/platform_helpers.h"
#include "lockdown/path_names.h"

namespace ov {

// How long, in milliseconds, a window's process gets to exit after the close request.
constexpr int kCloseWaitMs = 300;

void OVApplication::Terminate(ProcessControl& control) const {
  if (stillOurs(control.windows())) control.CloseForeignWindow(hWnd);
}

void OVApplications::Add(const OVApplication& item, const std::string& key) {
  // A key already present keeps its first entry; the new one is dropped.
  if (Item(key)) return;
  entries_.emplace_back(key, item);
}

const OVApplication* OVApplications::Item(const std::string& key) const {
  for (auto& [k, app] : entries_)
    if (k == key) return &app;
  return nullptr;
}

const OVApplication* OVApplications::Item(std::size_t position) const {
  // Positions are 1-based: Item(1) is the first entry, and Item(0) gives null.
  if (position < 1 || position > entries_.size()) return nullptr;
  return &entries_[position - 1].second;
}

void OVApplications::Remove(const std::string& key) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.first == key; }),
                 entries_.end());
}

void OVApplications::CleanUp(ProcessControl& control) {
  auto entries = entries_;  // closing a window may reach back into the list
  for (auto& [key, app] : entries) {
    app.Terminate(control);
    Remove(keyOf(app.hWnd));
  }
  // Also clears entries added while windows were being closed.
  entries_.clear();
}

void CleanUpApplications(OVApplications& apps, ProcessControl& control) { apps.CleanUp(control); }

void ProcessControl::CloseForeignWindow(Hwnd window) {
  if (forms_.isOwnWindow(window)) return;
  CloseAndKillWindow(window);
}

void ProcessControl::CloseAndKillWindow(Hwnd window) {
  ProcessId pid = windows_.windowProcess(window);
  // Not every window of this program is a form (the lock's cover, a message
  // box, the toolkit's own): none of them is closed, and the program never
  // ends itself from here.
  if (pid != 0 && pid == system_.processId()) {
    log_.write("process control", "window " + std::to_string(window) + " is the client's own: left alone");
    return;
  }
  windows_.postClose(window);
  if (pid != 0) processes_.waitForExit(pid, kCloseWaitMs);
  if (!windows_.isWindow(window)) return;
  // Asked again, since the window may now belong to another process or to none.
  ProcessId owner = windows_.windowProcess(window);
  // Process id 0 would address no single program (on POSIX: the whole group).
  if (owner == 0) {
    log_.write("process control", "window " + std::to_string(window) + " has no known process");
    return;
  }
  if (!processes_.terminate(owner, 0))
    log_.write("process control", "cannot end process " + std::to_string(owner));
}

void ProcessControl::DisallowedApplication(Hwnd window, const std::string& exename) {
  auto list = profile_.listTexts("DisallowedApplications");
  if (!list) return;
  const std::string wanted = toLowerAscii(exename);
  for (const std::string& entry : *list) {
    // Bare executable names compare in ASCII lower case, so Game.EXE matches game.exe. The window
    // is closed through CloseAndKillWindow, which spares the client's own process.
    if (toLowerAscii(entry) == wanted) {
      CloseAndKillWindow(window);
      return;
    }
  }
}

const std::vector<ProcessEntry>& ProcessControl::BuildProcessList() {
  // Cleared first, so a failed snapshot yields an empty list. The reference returned stays valid
  // until the next call.
  processList_.clear();
  if (auto snapshot = processes_.snapshot())
    processList_ = std::move(*snapshot);
  else
    log_.write("process control", "cannot list the processes");
  return processList_;
}

ProcessId ProcessControl::FindProcessIdByName(std::string& name) {
  const std::string wanted = toUpperAscii(name);
  for (const ProcessEntry& entry : BuildProcessList()) {
    if (entry.exe.empty()) continue;
    if (toUpperAscii(FileNameOfPath(entry.exe)) == wanted) {
      // On a match, name becomes the full exe path from the snapshot, which is what killShell()
      // returns.
      name = entry.exe;
      return entry.pid;
    }
  }
  return 0;
}

bool ProcessControl::KillProcess(ProcessId pid, std::uint32_t exitCode) {
  if (pid == 0) return false;
  const bool nt = GetPlatformId(system_) == kPlatformNT;
  // On NT the debug privilege is taken first and dropped afterwards, whatever terminate returned.
  // If it is refused, nothing is ended.
  if (nt && !processes_.enableDebugPrivilege(true)) {
    log_.write("process control", "debug privilege refused; process " + std::to_string(pid) + " not ended");
    return false;
  }
  bool ended = processes_.terminate(pid, exitCode);
  if (!ended) log_.write("process control", "cannot end process " + std::to_string(pid));
  if (nt) processes_.enableDebugPrivilege(false);
  return ended;
}

}  // namespace ov
