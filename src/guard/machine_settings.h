#pragma once
// The machine settings the client may have written for it: the security
// flag `left` (command 35) and the network configuration window's four
// values, all in section NetConfig. Every other name, the security password
// ("window") first of all, is refused.
#include <string>

#include "platform/ports/log.h"

namespace ov::guard {

class MachineSettings {
 public:
  MachineSettings(std::string registryDirectory, Log& log);

  static bool writable(const std::string& section, const std::string& name);
  // The network configuration window's values (Server, Port, HttpPort,
  // WorkstationName): written only after staff typed the security password.
  static bool needsStaffPassword(const std::string& section, const std::string& name);
  bool save(const std::string& section, const std::string& name, const std::string& value);
  // A number from the machine settings (section NetConfig), or the default.
  int number(const std::string& name, int defaultValue);
  // A text from the machine settings (section NetConfig), or empty.
  std::string text(const std::string& name);

 private:
  std::string directory_;
  Log& log_;
};

}  // namespace ov::guard
