#pragma once
// A registry with Windows semantics: keys named by backslash paths below a
// root, case-insensitive key and value names, typed values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

enum class RegRoot { LocalMachine, CurrentUser };

enum class RegType : std::uint32_t { None = 0, Sz = 1, Binary = 3, Dword = 4 };

struct RegValue {
  RegType type = RegType::None;
  std::string data;  // Sz: the text without NUL; Dword: 4 bytes little-endian; Binary: bytes

  static RegValue text(std::string_view s) { return {RegType::Sz, std::string(s)}; }
  static RegValue dword(std::uint32_t v);
  static RegValue binary(std::string_view bytes) { return {RegType::Binary, std::string(bytes)}; }
  std::uint32_t asDword() const;
  bool operator==(const RegValue&) const = default;
};

enum class RegStatus {
  Ok,
  NotFound,      // key or value missing
  AccessDenied,  // the store cannot be written by this user
  HasSubkeys,    // deleting a key that has subkeys
  BadArgument,   // an empty or malformed name
  IoError,       // the store could not be read or written
};

const char* toString(RegStatus status);

struct RegNamedValue {
  std::string name;
  RegValue value;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // Creates every missing key along the path; `created` tells a new key apart
  // from an existing one.
  virtual RegStatus createKey(RegRoot root, std::string_view path, bool* created) = 0;
  // Ok when the key exists and can be opened (for writing when `write`).
  virtual RegStatus openKey(RegRoot root, std::string_view path, bool write) = 0;
  virtual RegStatus queryValue(RegRoot root, std::string_view path, std::string_view name,
                               RegValue* out) = 0;
  // Fails with NotFound when the key does not exist.
  virtual RegStatus setValue(RegRoot root, std::string_view path, std::string_view name,
                             const RegValue& value) = 0;
  virtual RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name) = 0;
  // Fails with HasSubkeys when the key has subkeys.
  virtual RegStatus deleteKey(RegRoot root, std::string_view path) = 0;
  virtual RegStatus listValues(RegRoot root, std::string_view path,
                               std::vector<RegNamedValue>* out) = 0;
  virtual RegStatus listSubkeys(RegRoot root, std::string_view path,
                                std::vector<std::string>* out) = 0;
  virtual RegStatus flushKey(RegRoot root, std::string_view path) = 0;
};

}  // namespace ov
