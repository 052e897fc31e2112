#pragma once
// What the desktop policies of the logon profile do on a desktop that does
// not read the registry's restriction values: each policy the table knows
// closes the windows of a kind of program when they appear, blocks shutdown
// from the desktop, or hides the desktop's own windows. The values written
// to the registry stay as they are; this is their effect.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lockdown/process_control.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"
#include "platform/ports/window_system.h"
#include "session/session_record.h"

namespace ov {

// Kinds of program a policy keeps closed, each known by its executable's
// file name (exact, as the system reports it).
enum class ProgramKind { RunDialog, Settings, TaskManager, RegistryEditor, AppMenu };

const std::vector<std::string_view>& KnownPrograms(ProgramKind kind);
// One of the known task and system monitors.
bool IsTaskManager(std::string_view exe);

// The effect of one policy value name.
struct PolicyEffect {
  const char* valueName;
  enum { ClosePrograms, BlockShutdown, HideDesktop } what;
  ProgramKind programs;  // for ClosePrograms
};
const std::vector<PolicyEffect>& PolicyEffects();

class DesktopRules {
 public:
  DesktopRules(WindowSystem& windows, ProcessControl& control, Guard& guard, SessionRecord& session, Log& log)
      : windows_(windows), control_(control), guard_(guard), session_(session), log_(log) {}

  // A policy as the profile wrote it to the registry; in force from the
  // next apply(). Value names compare without regard to letter case, as the
  // registry's do; any value but 0 switches a policy on.
  void set(const std::string& valueName, std::int32_t value);
  // Every policy off (the default policy); in force from the next apply().
  void clear();
  // Brings the written policies into force: shutdown blocked or allowed,
  // the desktop's windows hidden or shown again.
  void apply();

  // A window was created or activated: closes it when a policy in force
  // bars its program, hides it when it draws the desktop and NoDesktop holds.
  void onWindow(Hwnd window, const std::string& exe);
  // True when a policy in force bars the program.
  bool barred(std::string_view exe) const;

 private:
  bool on(const std::map<std::string, std::int32_t>& values, const char* valueName) const;
  void hideDesktop(bool hide);

  WindowSystem& windows_;
  ProcessControl& control_;
  Guard& guard_;
  SessionRecord& session_;
  Log& log_;
  std::map<std::string, std::int32_t> written_;  // lower-case value name -> value
  std::map<std::string, std::int32_t> inForce_;
  std::optional<bool> shutdownBlocked_;  // as last told to the guard
  std::vector<Hwnd> hiddenDesktop_;
  bool startButtonLogged_ = false;
};

}  // namespace ov
