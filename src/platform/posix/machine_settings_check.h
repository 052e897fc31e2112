#pragma once
// The machine settings are believed only when no customer can have changed
// them: the folder and its files owned by root (or, in a development build,
// by the user running the client) and writable by nobody else.
#include <sys/types.h>

#include <string>

#include "platform/ports/registry.h"

namespace ov {

// Empty when the folder may be used; otherwise what is wrong with it.
std::string machineSettingsProblem(const std::string& directory, uid_t alsoTrusted);

// The registry with the machine hive refused: every HKLM operation fails as
// if the settings were missing (the client keeps its defaults, stays locked
// and does not connect); the user's hive works as before.
class WithoutMachineHive : public Registry {
 public:
  explicit WithoutMachineHive(Registry& inner) : inner_(inner) {}
  RegStatus createKey(RegRoot root, std::string_view path, bool* created) override;
  RegStatus openKey(RegRoot root, std::string_view path, bool write) override;
  RegStatus queryValue(RegRoot root, std::string_view path, std::string_view name, RegValue* out) override;
  RegStatus setValue(RegRoot root, std::string_view path, std::string_view name, const RegValue& value) override;
  RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  RegStatus deleteKey(RegRoot root, std::string_view path) override;
  RegStatus listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) override;
  RegStatus listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) override;
  RegStatus flushKey(RegRoot root, std::string_view path) override;

 private:
  Registry& inner_;
};

}  // namespace ov
