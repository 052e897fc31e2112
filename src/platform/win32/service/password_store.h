#pragma once
// The security password on Windows, kept only as a PBKDF2-HMAC-SHA256 hash
// (a random salt, kIterations rounds) in a registry key that SYSTEM and the
// administrators may open and nobody else. Without a readable hash no typed
// password is right: a lost secret never turns into "no password".
#include <windows.h>

#include <string>

namespace ov::win32 {

class PasswordStore {
 public:
  static constexpr unsigned long kIterations = 600000;
  static constexpr const wchar_t* kKey = L"SOFTWARE\\OrvaneSoft\\Orvane\\Guard";
  static constexpr const wchar_t* kValue = L"SecurityPassword";

  // root: HKEY_LOCAL_MACHINE; tests hand in a key of their own.
  explicit PasswordStore(HKEY root = HKEY_LOCAL_MACHINE) : root_(root) {}

  bool set(const std::string& password);
  bool check(const std::string& typed) const;
  bool hasPassword() const;
  // Removes the stored hash (the uninstaller's and the tests' way).
  bool clear();

  // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" for a password.
  static std::string hash(const std::string& password, const std::string& salt, unsigned long iterations);

 private:
  std::string stored() const;
  HKEY root_;
};

}  // namespace ov::win32
