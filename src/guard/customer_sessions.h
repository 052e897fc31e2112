#pragma once
// The café's customer account (the machine setting CustomerAccount) and
// which of its desktop sessions had a customer session (workstation state 1)
// open. The guard keeps this itself, per desktop session, so a client that
// is started again does not make it forget. The first locked state 0 after
// a customer session ends the desktop session; a dropped link (-1), state 2
// or any other state in between does not.
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>

#include "platform/ports/log.h"

namespace ov::guard {

struct CustomerAccount {
  std::string name;
  uid_t uid = 0;
  std::string home;
};

// The account named by the setting; none when the name is empty, unknown,
// root's, or its home is not a folder of its own (logged).
std::optional<CustomerAccount> customerAccount(const std::string& name, Log& log);

class CustomerSessions {
 public:
  static constexpr int kSessionOpen = 1;
  static constexpr int kLocked = 0;

  // A heartbeat's workstation state from a session of the customer
  // account; true when it ends that desktop session.
  bool report(const std::string& session, int wsState);
  bool hadCustomer(const std::string& session) const { return opened_.count(session) > 0; }
  void forget(const std::string& session) { opened_.erase(session); }

 private:
  std::set<std::string> opened_;
};

}  // namespace ov::guard
