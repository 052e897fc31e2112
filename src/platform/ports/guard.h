#pragma once
// The privileged side of the workstation: what the customer's own account
// must not be able to change or read. On Linux a root service answers these
// requests for the client it started; the client never writes machine
// settings, the security password or system policies itself.
#include <functional>
#include <string>
#include <vector>

namespace ov {

// What staff open with the security password.
enum class StaffAction { Close, NetworkSettings };

class Guard {
 public:
  // How long a password checked for the network settings lets them be written.
  static constexpr int kSettingsUnlockMs = 5 * 60 * 1000;

  virtual ~Guard() = default;
  // True when a guard stands behind this port: closing the client and the
  // network settings then need the security password whatever the café's
  // security flag says, and only the guard makes an end of the client final.
  virtual bool guarded() const = 0;
  // A machine setting the client may change (section NetConfig: `left` and
  // the network configuration window's four values). False when the write
  // was refused or could not be delivered; the caller logs it. The four
  // network values are refused unless the security password was checked
  // for the network settings a short while before (see kSettingsUnlockMs).
  virtual bool saveMachineValue(const std::string& section, const std::string& name,
                                const std::string& value) = 0;
  // Replaces the security password; only its hash is kept, out of the
  // customer's reach. False when it was not stored.
  virtual bool setSecurityPassword(const std::string& password) = 0;
  // Checks a typed security password for one staff action. The answer
  // arrives later on the event loop (wrong answers cost a growing delay).
  // With no stored password, or when the check cannot be made, the answer is
  // false: fail closed. A right answer opens that action on the guard's side
  // too: a close becomes final, the network settings become writable.
  virtual void checkSecurityPassword(const std::string& typed, StaffAction action,
                                     std::function<void(bool)> done) = 0;
  // The café's close command arrived: the end that follows is final. Returns
  // once the guard has it (or could not be told).
  virtual void closeAsked() = 0;
  // The disallowed URL fragments now in force, for the customer's browsers;
  // an empty list removes the client's entries.
  virtual void setDisallowedUrls(const std::vector<std::string>& fragments) = 0;
  // Shutdown and restart from the desktop blocked (true) or allowed again.
  virtual void setShutdownBlocked(bool blocked) = 0;
  // The lock covers the screen: whoever covered it meanwhile may let go.
  virtual void lockShown() = 0;
};

}  // namespace ov
