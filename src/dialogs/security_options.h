#pragma once
// The security options that the server sends: whether closing the client
// asks for a password, and that password, kept only as a salted hash.
#include <cstdint>
#include <string>

#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "platform/ports/log.h"

namespace ov {

class SecurityOptions : public SecurityStore {
 public:
  SecurityOptions(Globals& globals, Settings& settings, Log& log);

  // SecureWorkstation to "left" as decimal text, the password's hash to
  // "window"; both take effect at once.
  void SaveSecurityOptions(std::int16_t secure, const std::string& password) override;

  // True when `typed` is the security password. A stored value that is not a
  // hash is a clear password of an older version and is compared exactly.
  bool checkPassword(const std::string& typed) const;

  static bool isPasswordHash(const std::string& stored);

 private:
  Globals& globals_;
  Settings& settings_;
  Log& log_;
};

}  // namespace ov
