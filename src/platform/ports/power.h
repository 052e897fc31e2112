#pragma once
// Switching the computer off or restarting it.
namespace ov {

constexpr unsigned kExitShutdown = 1, kExitReboot = 2, kExitForce = 4, kExitPowerOff = 8;

class Power {
 public:
  virtual ~Power() = default;
  virtual void setNormalPriority() = 0;
  // Asks for the shutdown right; false when refused.
  virtual bool enableShutdownPrivilege() = 0;
  // kExit* flags; true when the system accepted the request.
  virtual bool exitWindows(unsigned flags) = 0;
};

}  // namespace ov
