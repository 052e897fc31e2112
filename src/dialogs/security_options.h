#pragma once
// The security options that the server sends: whether closing the client
// asks for a password, and that password. The client keeps neither the
// password nor its hash: the guard service stores the hash out of the
// customer's reach and checks what is typed.
#include <cstdint>
#include <functional>
#include <string>

#include "app/globals.h"
#include "app/services.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"

namespace ov {

class SecurityOptions : public SecurityStore {
 public:
  SecurityOptions(Globals& globals, Guard& guard, Log& log);

  // SecureWorkstation at once and as "left" (decimal text) in the machine
  // settings; the password to the guard service.
  void SaveSecurityOptions(std::int16_t secure, const std::string& password) override;

  // Asks whether `typed` is the security password for `action`; the answer
  // comes later. False without a stored password or without an answer: fail
  // closed.
  void checkPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done);
  // A guard stands behind the client: staff actions always need the password.
  bool guarded() const { return guard_.guarded(); }

 private:
  Globals& globals_;
  Guard& guard_;
  Log& log_;
};

}  // namespace ov
