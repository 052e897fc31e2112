#pragma once
// Development builds without a guard service (the demo, the client's own
// tests): the same rules in the client's process. The machine settings the
// client may change are written to its registry, the security password's
// hash to a file next to it, and wrong passwords cost the same growing
// delay; the network settings are written only after the password was
// given for them. It counts as a guard: closing asks for the password too.
// What ends the client for good is the development supervisor's business.
// Never used by the package's build.
#include <memory>
#include <vector>

#include "guard/password_store.h"
#include "guard/password_throttle.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"
#include "platform/ports/registry.h"

namespace ov {

class LocalGuard : public Guard {
 public:
  LocalGuard(Registry& registry, const std::string& registryDirectory, EventLoop& loop, Log& log);

  bool guarded() const override { return true; }
  bool saveMachineValue(const std::string& section, const std::string& name, const std::string& value) override;
  bool setSecurityPassword(const std::string& password) override;
  void checkSecurityPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done) override;
  void closeAsked() override {}
  void setDisallowedUrls(const std::vector<std::string>&) override {}
  void setShutdownBlocked(bool) override {}
  void lockShown() override {}

 private:
  Registry& registry_;
  EventLoop& loop_;
  Log& log_;
  guard::PasswordStore passwords_;
  guard::PasswordThrottle throttle_;
  std::vector<std::unique_ptr<Timer>> delays_;
  long long settingsUntilMs_ = -1;  // the network settings are writable before this time
};

}  // namespace ov
