#pragma once
// The privileged side of the workstation: what the customer's own account
// must not be able to change or read. On Linux a root service answers these
// requests for the client it started; the client never writes machine
// settings, the security password or system policies itself.
#include <functional>
#include <string>
#include <vector>

namespace ov {

class Guard {
 public:
  virtual ~Guard() = default;
  // A machine setting the client may change (section NetConfig: `left` and
  // the network configuration window's four values). False when the write
  // was refused or could not be delivered; the caller logs it.
  virtual bool saveMachineValue(const std::string& section, const std::string& name,
                                const std::string& value) = 0;
  // Replaces the security password; only its hash is kept, out of the
  // customer's reach. False when it was not stored.
  virtual bool setSecurityPassword(const std::string& password) = 0;
  // Checks a typed security password. The answer arrives later on the event
  // loop (wrong answers cost a growing delay). With no stored password, or
  // when the check cannot be made, the answer is false: fail closed.
  virtual void checkSecurityPassword(const std::string& typed, std::function<void(bool)> done) = 0;
  // The disallowed URL fragments now in force, for the customer's browsers;
  // an empty list removes the client's entries.
  virtual void setDisallowedUrls(const std::vector<std::string>& fragments) = 0;
  // Shutdown and restart from the desktop blocked (true) or allowed again.
  virtual void setShutdownBlocked(bool blocked) = 0;
  // The lock covers the screen: whoever covered it meanwhile may let go.
  virtual void lockShown() = 0;
};

}  // namespace ov
