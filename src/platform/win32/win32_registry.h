#pragma once
// The registry port on the Windows registry itself. Keys are opened for each
// call and closed again: for reading with query, enumerate and notify rights
// only (0x19), for writing with 0x3F. Names and text travel through the ANSI
// code page.
#include <windows.h>

#include "platform/ports/registry.h"
#include "platform/win32/ansi_text.h"

namespace ov::win32 {

class Win32Registry : public Registry {
 public:
  // `machine` and `user` stand for HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER;
  // tests hand in keys of their own. The handles stay the caller's.
  explicit Win32Registry(const AnsiText& text, HKEY machine = HKEY_LOCAL_MACHINE,
                         HKEY user = HKEY_CURRENT_USER)
      : text_(text), machine_(machine), user_(user) {}

  RegStatus createKey(RegRoot root, std::string_view path, bool* created) override;
  RegStatus openKey(RegRoot root, std::string_view path, bool write) override;
  RegStatus queryValue(RegRoot root, std::string_view path, std::string_view name, RegValue* out) override;
  RegStatus setValue(RegRoot root, std::string_view path, std::string_view name, const RegValue& value) override;
  RegStatus deleteValue(RegRoot root, std::string_view path, std::string_view name) override;
  RegStatus deleteKey(RegRoot root, std::string_view path) override;
  RegStatus listValues(RegRoot root, std::string_view path, std::vector<RegNamedValue>* out) override;
  RegStatus listSubkeys(RegRoot root, std::string_view path, std::vector<std::string>* out) override;
  RegStatus flushKey(RegRoot root, std::string_view path) override;

  static constexpr REGSAM kReadAccess = 0x19;   // query value, enumerate subkeys, notify
  static constexpr REGSAM kWriteAccess = 0x3F;  // and set value, create subkey, create link

 private:
  HKEY rootKey(RegRoot root) const { return root == RegRoot::LocalMachine ? machine_ : user_; }
  std::wstring widePath(std::string_view path) const;
  RegStatus open(RegRoot root, std::string_view path, REGSAM access, HKEY* key) const;

  const AnsiText& text_;
  HKEY machine_;
  HKEY user_;
};

// The port's status for a Win32 error code.
RegStatus regStatus(LONG error);

}  // namespace ov::win32
