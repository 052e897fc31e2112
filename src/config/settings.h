#pragma once
// The program's settings in the registry, and the per-user store of text
// settings addressed by application, section and key.
#include <optional>
#include <string>
#include <variant>

#include "platform/ports/log.h"
#include "platform/ports/registry.h"

namespace ov {

// The maker's name in the settings path; every component uses this one.
inline constexpr const char* kCompanyName = "OrvaneSoft";
inline constexpr const char* kProductName = "Orvane";
inline constexpr const char* kMajorVersion = "2003";

class Settings {
 public:
  Settings(Registry& registry, Log& log) : registry_(registry), log_(log) {}

  // Registry primitives with their Win32 results.
  bool ReadRegistryValue(RegRoot root, const std::string& path, const std::string& name,
                         std::string* value);
  bool CreateRegistryKey(RegRoot root, const std::string& path, const std::string& className);
  bool WriteRegistryValue(RegRoot root, const std::string& path, const std::string& name,
                          const std::variant<std::int32_t, std::string>& value);

  // The program's own settings below HKLM\SOFTWARE\<company>\<product>\<version>.
  std::string GetConfigValue(const std::string& section, const std::string& name,
                             const std::string& defaultValue);
  void SaveConfigValue(const std::string& section, const std::string& name, const std::string& value);

  // The per-user store: HKCU\Software\VB and VBA Program Settings\<app>\<section>.
  bool SaveSetting(const std::string& application, const std::string& section,
                   const std::string& key, const std::string& value);
  std::optional<std::string> GetSetting(const std::string& application, const std::string& section,
                                        const std::string& key);

  static std::string configPath(const std::string& section);

 private:
  Registry& registry_;
  Log& log_;
};

}  // namespace ov
