#pragma once
// The security password, kept only as its Argon2id hash in a file that only
// root reads (mode 0600). Without a readable hash no typed password is
// right: a lost secret never turns into "no password".
#include <string>

namespace ov::guard {

// Where the guard service keeps the hash on a café PC.
inline constexpr const char* kDefaultPasswordFile = "/var/lib/orvane/guard/security-password";

class PasswordStore {
 public:
  explicit PasswordStore(std::string file);

  // Hashes and stores; the file is replaced whole or not at all.
  bool set(const std::string& password);
  bool check(const std::string& typed) const;
  bool hasPassword() const;
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace ov::guard
