/*
 * Reads and writes registry values through the Registry port for two stores: program configuration
 * under HKLM at configPath, and per-user text settings under the HKCU path from perUserPath. The
 * primitives turn port statuses into booleans and log failures. GetConfigValue falls back to a
 * default, and SaveConfigValue creates the key and retries after a failed write.
 */
#include "config/settings.h"

#include <cstdio>

namespace ov {
namespace {

std::string hexBytes(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    // Each byte becomes two upper-case hex digits and a space, so bytes 0x01 0xAB read as "01 AB "
    // with a trailing space; buf holds those three characters and the terminator.
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

std::string perUserPath(const std::string& application, const std::string& section) {
  return "Software\\VB and VBA Program Settings\\" + application + "\\" + section;
}

}  // namespace

bool Settings::ReadRegistryValue(RegRoot root, const std::string& path, const std::string& name,
                                 std::string* value) {
  // Any failure to open the key returns false without a log entry; only a failed query other than
  // NotFound is logged.
  if (registry_.openKey(root, path, false) != RegStatus::Ok) return false;
  RegValue v;
  RegStatus st = registry_.queryValue(root, path, name, &v);
  if (st != RegStatus::Ok) {
    if (st != RegStatus::NotFound) log_.write("settings", "cannot read " + path + "\\" + name + ": " + toString(st));
    return false;
  }
  switch (v.type) {
    case RegType::Sz: *value = v.data; break;
    case RegType::Binary: *value = hexBytes(v.data); break;
    // The DWORD is shown as signed, so 0xFFFFFFFF reads as "-1".
    case RegType::Dword: *value = std::to_string(static_cast<std::int32_t>(v.asDword())); break;
    default: value->clear(); break;  // another type reads as empty text
  }
  return true;
}

bool Settings::CreateRegistryKey(RegRoot root, const std::string& path, const std::string& className) {
  (void)className;  // key classes are not kept
  bool created = false;
  RegStatus st = registry_.createKey(root, path, &created);
  if (st != RegStatus::Ok) {
    log_.write("settings", "cannot create key " + path + ": " + toString(st));
    return false;
  }
  registry_.flushKey(root, path);
  return created;
}

bool Settings::WriteRegistryValue(RegRoot root, const std::string& path, const std::string& name,
                                  const std::variant<std::int32_t, std::string>& value) {
  RegStatus open = registry_.openKey(root, path, true);
  if (open != RegStatus::Ok) {
    // A missing key is the normal first save; a refusal is for staff to see.
    if (open != RegStatus::NotFound)
      log_.write("settings", "cannot write " + path + "\\" + name + ": " + toString(open));
    return false;
  }
  RegValue v = std::holds_alternative<std::int32_t>(value)
                   ? RegValue::dword(static_cast<std::uint32_t>(std::get<std::int32_t>(value)))
                   : RegValue::text(std::get<std::string>(value));
  RegStatus st = registry_.setValue(root, path, name, v);
  if (st != RegStatus::Ok) {
    log_.write("settings", "cannot write " + path + "\\" + name + ": " + toString(st));
    return false;
  }
  return true;
}

std::string Settings::configPath(const std::string& section) {
  // Built from the three constants, with "\" and section appended only when section is non-empty;
  // an empty section names the version key itself.
  std::string path = std::string("SOFTWARE\\") + kCompanyName + "\\" + kProductName + "\\" + kMajorVersion;
  if (!section.empty()) path += "\\" + section;
  return path;
}

std::string Settings::GetConfigValue(const std::string& section, const std::string& name,
                                     const std::string& defaultValue) {
  std::string value;
  if (ReadRegistryValue(RegRoot::LocalMachine, configPath(section), name, &value)) return value;
  return defaultValue;
}

void Settings::SaveConfigValue(const std::string& section, const std::string& name, const std::string& value) {
  const std::string path = configPath(section);
  if (WriteRegistryValue(RegRoot::LocalMachine, path, name, value)) return;
  // CreateRegistryKey returns true only for a newly created key, so when the key already existed
  // the first write's failure stands and nothing is retried.
  if (CreateRegistryKey(RegRoot::LocalMachine, path, "1"))
    WriteRegistryValue(RegRoot::LocalMachine, path, name, value);
}

bool Settings::SaveSetting(const std::string& application, const std::string& section,
                           const std::string& key, const std::string& value) {
  const std::string path = perUserPath(application, section);
  bool created = false;
  if (registry_.createKey(RegRoot::CurrentUser, path, &created) != RegStatus::Ok) {
    log_.write("settings", "cannot create " + path);
    return false;
  }
  return WriteRegistryValue(RegRoot::CurrentUser, path, key, value);
}

std::optional<std::string> Settings::GetSetting(const std::string& application, const std::string& section,
                                                const std::string& key) {
  std::string value;
  // An absent key or value gives nullopt, while a value of an unhandled type gives an empty string
  // rather than nullopt.
  if (!ReadRegistryValue(RegRoot::CurrentUser, perUserPath(application, section), key, &value))
    return std::nullopt;
  return value;
}

}  // namespace ov
