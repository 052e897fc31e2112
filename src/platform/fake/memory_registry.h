#pragma once
// The registry in memory.
#include <map>
#include <string>

#include "platform/ports/registry.h"

namespace ov::fake {

class MemoryRegistry : public Registry {
 public:
  RegStatus createKey(RegRoot root, std::string_view path, bool* created) override;
  RegStatus openKey(RegRoot root, std::string_view path, bool write) override;
  RegStatus queryValue(RegRoot root, std::string_view path, std::string_view name,
                       RegValue* out) override;
  RegStatus setValue(RegRoot root, std::string_view path, std::string_view name,
                     const RegValue& value) override;
  RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  RegStatus deleteKey(RegRoot root, std::string_view path) override;
  RegStatus listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) override;
  RegStatus listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) override;
  RegStatus flushKey(RegRoot root, std::string_view path) override;

  // A root that this user may read but not write, like HKLM for a customer.
  void setReadOnly(RegRoot root, bool readOnly) { readOnly_[static_cast<int>(root)] = readOnly; }

 private:
  struct Key {
    std::string name;                               // as first written
    std::map<std::string, RegNamedValue> values;    // by folded name
  };
  using Hive = std::map<std::string, Key>;          // by folded full path
  Hive& hive(RegRoot root) { return hives_[static_cast<int>(root)]; }
  Key* find(RegRoot root, std::string_view path);
  bool writable(RegRoot root) const { return !readOnly_[static_cast<int>(root)]; }

  Hive hives_[2];
  bool readOnly_[2] = {false, false};
};

}  // namespace ov::fake
