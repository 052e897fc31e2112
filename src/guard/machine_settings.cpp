/*
 * Reads and writes values of section NetConfig in the machine registry, opening a new
 * SqliteRegistry and Settings over the directory on each call, so nothing stays open between
 * calls. save checks the name against the allowed list before writing and reads the value back;
 * text and number return whatever is stored.
 */
#include "guard/machine_settings.h"

#include <sys/stat.h>

#include "config/settings.h"
#include "guard/machine_setting_names.h"
#include "platform/posix/sqlite_registry.h"

namespace ov::guard {

MachineSettings::MachineSettings(std::string registryDirectory, Log& log)
    : directory_(std::move(registryDirectory)), log_(log) {}

bool MachineSettings::writable(const std::string& section, const std::string& name) {
  return clientMayWrite(section, name);
}

bool MachineSettings::needsStaffPassword(const std::string& section, const std::string& name) {
  return guard::needsStaffPassword(section, name);
}

bool MachineSettings::save(const std::string& section, const std::string& name, const std::string& value) {
  if (!writable(section, name)) {
    log_.write("machine settings", "refused to write " + section + "\\" + name);
    return false;
  }
  SqliteRegistry registry(directory_, log_);
  Settings settings(registry, log_);
  // The section is written as NetConfig whatever case the caller used: writable let only a section
  // that folds to NetConfig through.
  settings.SaveConfigValue("NetConfig", name, value);
  // The client reads what it asked for: a write that did not land is false.
  const bool saved = settings.GetConfigValue("NetConfig", name, value + "\x01") == value;
  // Every user reads the machine settings; only root writes them.
  chmod((directory_ + "/" + SqliteRegistry::fileName(RegRoot::LocalMachine)).c_str(), 0644);
  // A failed read-back is logged after the chmod, so the file's mode is set either way.
  if (!saved) log_.write("machine settings", "could not write NetConfig\\" + name);
  return saved;
}

std::string MachineSettings::text(const std::string& name) {
  SqliteRegistry registry(directory_, log_);
  Settings settings(registry, log_);
  return settings.GetConfigValue("NetConfig", name, "");
}

int MachineSettings::number(const std::string& name, int defaultValue) {
  // An empty text, whether missing or stored empty, gives defaultValue.
  const std::string text = this->text(name);
  try {
    // stoi reads a leading number, so "12abc" gives 12; "abc" or a number beyond int throws, which
    // also gives defaultValue.
    return text.empty() ? defaultValue : std::stoi(text);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

}  // namespace ov::guard
