#pragma once
// Shutdown and restart through InitiateShutdownW, with the shutdown
// privilege of the token; every refusal is logged.
#include "platform/ports/log.h"
#include "platform/ports/power.h"

namespace ov::win32 {

class Win32Power : public Power {
 public:
  explicit Win32Power(Log& log) : log_(log) {}
  void setNormalPriority() override;
  bool enableShutdownPrivilege() override;
  bool exitWindows(unsigned flags) override;

 private:
  Log& log_;
};

// InitiateShutdownW's flags for the port's kExit* flags; 0 when they ask for nothing.
unsigned long shutdownFlags(unsigned exitFlags);

}  // namespace ov::win32
