/*
 * Carries out the guard's rules in the client's own process. Each machine value is checked against
 * guard::MachineSettings before it reaches the registry. The security password is kept by a
 * PasswordStore, and each check is answered on the event loop after the throttle's delay. A right
 * password for the network settings opens a time window in which saveMachineValue takes values
 * that need the staff password.
 */
#include "platform/linux/local_guard.h"

#include <memory>

#include "config/settings.h"
#include "guard/machine_settings.h"

namespace ov {

LocalGuard::LocalGuard(Registry& registry, const std::string& registryDirectory, EventLoop& loop, Log& log)
    : registry_(registry), loop_(loop), log_(log), passwords_(registryDirectory + "/security-password") {}

bool LocalGuard::saveMachineValue(const std::string& section, const std::string& name, const std::string& value) {
  if (!guard::MachineSettings::writable(section, name)) {
    log_.write("Guard", "refused to write " + section + "\\" + name);
    return false;
  }
  // settingsUntilMs_ is -1 until a right password for the network settings moves it ahead of
  // nowMs(); until then such values are refused.
  if (guard::MachineSettings::needsStaffPassword(section, name) && loop_.nowMs() >= settingsUntilMs_) {
    log_.write("Guard", "refused to write " + section + "\\" + name +
                            ": the security password was not given for the network settings");
    return false;
  }
  Settings settings(registry_, log_);
  settings.SaveConfigValue(section, name, value);
  // The value is read back with a default that differs from it (the value plus a 0x01 byte), so a
  // write that did not land cannot match by falling back to the default.
  return settings.GetConfigValue(section, name, value + "\x01") == value;
}

bool LocalGuard::setSecurityPassword(const std::string& password) {
  if (passwords_.set(password)) return true;
  log_.write("Guard", "the security password could not be stored in " + passwords_.file());
  return false;
}

void LocalGuard::checkSecurityPassword(const std::string& typed, StaffAction action,
                                       std::function<void(bool)> done) {
  const bool right = passwords_.check(typed);
  const int delay = throttle_.delayFor(right);
  auto answer = [this, done, right, action] {
    // The unlock window starts when the answer is given, after the delay, not when the password
    // was typed.
    if (right && action == StaffAction::NetworkSettings) settingsUntilMs_ = loop_.nowMs() + kSettingsUnlockMs;
    done(right);
  };
  if (delay == 0) {
    loop_.post(answer);
    return;
  }
  // Once: the timer stops itself before it answers.
  auto self = std::make_shared<Timer*>(nullptr);
  // The timer's pointer is known only after createTimer returns, so the callback reaches it
  // through a shared slot filled in just below. delays_ keeps each timer, and none is erased here,
  // so each timer still exists when it fires.
  delays_.push_back(loop_.createTimer(delay, [self, answer] {
    if (*self) (*self)->setEnabled(false);
    answer();
  }));
  *self = delays_.back().get();
  delays_.back()->setEnabled(true);
}

}  // namespace ov
