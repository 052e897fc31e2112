/*
 * Turns the profile's desktop policy values into effects that a desktop without registry
 * restrictions can enforce. set() and clear() only edit the written map. apply() copies that map
 * into the in-force map, tells the guard about shutdown, and hides or restores the desktop's
 * windows. barred() and onWindow() then judge each window against the in-force map alone.
 * NoStartButton comes instead from the session record's HideSB, which bars the stand-alone menu
 * programs.
 */
#include "lockdown/desktop_rules.h"

#include <algorithm>

#include "lockdown/path_names.h"

namespace ov {

// Each list is built once, on the first call, and is returned by reference for the rest of the
// program's life.
const std::vector<std::string_view>& KnownPrograms(ProgramKind kind) {
  // Programs that are scripts run by an interpreter show as the interpreter
  // and cannot be told apart by name; only compiled programs are listed.
  static const std::vector<std::string_view> runDialogs = {
      "gmrun", "grun", "xfce4-appfinder", "krunner", "lxqt-runner", "albert", "ulauncher", "synapse",
      "rofi", "dmenu"};
  static const std::vector<std::string_view> settings = {
      "gnome-control-center", "xfce4-settings-manager", "xfce4-display-settings", "xfce4-keyboard-settings",
      "xfce4-mouse-settings", "xfce4-appearance-settings", "xfce4-power-manager-settings", "systemsettings",
      "systemsettings5", "kcmshell5", "kcmshell6", "mate-control-center", "budgie-control-center",
      "unity-control-center", "lxqt-config", "lxappearance", "lxinput", "lxrandr", "obconf",
      "nm-connection-editor"};
  static const std::vector<std::string_view> taskManagers = {
      "gnome-system-monitor", "xfce4-taskmanager", "mate-system-monitor", "lxtask", "ksysguard",
      "plasma-systemmonitor", "qps", "deepin-system-monitor"};
  static const std::vector<std::string_view> registryEditors = {"dconf-editor", "gconf-editor", "mateconf-editor",
                                                                "xfce4-settings-editor", "regedit.exe"};
  static const std::vector<std::string_view> appMenus = {"jgmenu", "9menu", "mygtkmenu"};
  switch (kind) {
    case ProgramKind::RunDialog: return runDialogs;
    case ProgramKind::Settings: return settings;
    case ProgramKind::TaskManager: return taskManagers;
    case ProgramKind::RegistryEditor: return registryEditors;
    case ProgramKind::AppMenu: return appMenus;
  }
  // Reached only for a value outside the enumeration; it falls back to the menu list.
  return appMenus;
}

namespace {

// An exact, case-sensitive match against the kind's list. An empty name, as a failed process
// lookup gives, never matches.
bool listed(ProgramKind kind, std::string_view exe) {
  const auto& names = KnownPrograms(kind);
  return !exe.empty() && std::find(names.begin(), names.end(), exe) != names.end();
}

}  // namespace

bool IsTaskManager(std::string_view exe) { return listed(ProgramKind::TaskManager, exe); }

// Several names can share a list: NoControlPanel and NoSetFolders both close the settings
// programs. NoClose and NoDesktop carry AppMenu only to fill the field, because barred() reads
// programs only for ClosePrograms entries.
const std::vector<PolicyEffect>& PolicyEffects() {
  static const std::vector<PolicyEffect> table = {
      {"NoRun", PolicyEffect::ClosePrograms, ProgramKind::RunDialog},
      {"NoControlPanel", PolicyEffect::ClosePrograms, ProgramKind::Settings},
      {"NoSetFolders", PolicyEffect::ClosePrograms, ProgramKind::Settings},
      {"DisableTaskMgr", PolicyEffect::ClosePrograms, ProgramKind::TaskManager},
      {"DisableRegistryTools", PolicyEffect::ClosePrograms, ProgramKind::RegistryEditor},
      {"NoClose", PolicyEffect::BlockShutdown, ProgramKind::AppMenu},
      {"NoDesktop", PolicyEffect::HideDesktop, ProgramKind::AppMenu},
  };
  return table;
}

// Names are folded here and again in on(), so 'NoRun' and 'norun' are one policy. A later set of
// the same name overwrites the earlier one.
void DesktopRules::set(const std::string& valueName, std::int32_t value) { written_[toLowerAscii(valueName)] = value; }

void DesktopRules::clear() { written_.clear(); }

bool DesktopRules::on(const std::map<std::string, std::int32_t>& values, const char* valueName) const {
  auto it = values.find(toLowerAscii(valueName));
  return it != values.end() && it->second != 0;
}

// written_ is copied whole, so a set() after this call changes nothing until the next apply().
void DesktopRules::apply() {
  inForce_ = written_;
  for (const PolicyEffect& effect : PolicyEffects()) {
    const bool active = on(inForce_, effect.valueName);
    // shutdownBlocked_ starts empty, and an empty optional is unequal to both true and false. So
    // the first apply() always tells the guard, and later ones tell it only when the state
    // changes.
    if (effect.what == PolicyEffect::BlockShutdown && shutdownBlocked_ != active) {
      guard_.setShutdownBlocked(active);
      shutdownBlocked_ = active;
    }
    // Runs on every apply(). With false it shows and forgets the windows hidden so far; with true
    // it hides the desktop windows found now.
    if (effect.what == PolicyEffect::HideDesktop) hideDesktop(active);
  }
  // The note is logged once per object, however often apply() runs.
  if (session_.HideSB == 1 && !startButtonLogged_) {
    // Panels keep their menu button in their own window: it cannot be
    // closed without the panel. Stand-alone menu programs are closed.
    log_.write("policies", "NoStartButton: the panel's menu button stays; stand-alone menus are closed");
    startButtonLogged_ = true;
  }
}

bool DesktopRules::barred(std::string_view exe) const {
  for (const PolicyEffect& effect : PolicyEffects())
    if (effect.what == PolicyEffect::ClosePrograms && on(inForce_, effect.valueName) && listed(effect.programs, exe))
      return true;
  // HideSB is read from the session record at each call, not from the in-force map, so it bars
  // menus without waiting for apply().
  return session_.HideSB == 1 && listed(ProgramKind::AppMenu, exe);
}

void DesktopRules::onWindow(Hwnd window, const std::string& exe) {
  if (barred(exe)) {
    log_.write("policies", "closing " + exe + ": a desktop policy bars it");
    control_.CloseForeignWindow(window);
    return;
  }
  // A window that was just closed is not checked as a desktop window.
  if (!on(inForce_, "NoDesktop")) return;
  const auto desktops = windows_.desktopWindows();
  if (std::find(desktops.begin(), desktops.end(), window) == desktops.end()) return;
  windows_.showWindow(window, false);
  // Each handle is kept once, so a window reported again is shown again only once when NoDesktop
  // ends.
  if (std::find(hiddenDesktop_.begin(), hiddenDesktop_.end(), window) == hiddenDesktop_.end())
    hiddenDesktop_.push_back(window);
}

void DesktopRules::hideDesktop(bool hide) {
  if (hide) {
    for (Hwnd w : windows_.desktopWindows()) {
      windows_.showWindow(w, false);
      if (std::find(hiddenDesktop_.begin(), hiddenDesktop_.end(), w) == hiddenDesktop_.end())
        hiddenDesktop_.push_back(w);
    }
    return;
  }
  for (Hwnd w : hiddenDesktop_) windows_.showWindow(w, true);
  hiddenDesktop_.clear();
}

}  // namespace ov
