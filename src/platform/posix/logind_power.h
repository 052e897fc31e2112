#pragma once
// Switching off and restarting through logind on D-Bus. logind decides whether
// the caller may; a refusal leaves the computer (and the client) running.
#include <string>

#include "platform/ports/log.h"
#include "platform/ports/power.h"

namespace ov {

class LogindPower : public Power {
 public:
  // `busAddress`: empty for the system bus; tests pass a private bus.
  // `log`: where refusals are written for the staff; may be null.
  explicit LogindPower(std::string busAddress = {}, Log* log = nullptr)
      : address_(std::move(busAddress)), log_(log) {}
  void setNormalPriority() override;
  bool enableShutdownPrivilege() override { return true; }  // logind decides per request
  bool exitWindows(unsigned flags) override;

 private:
  bool call(const char* method);
  void report(const std::string& what);
  std::string address_;
  Log* log_;
};

}  // namespace ov
