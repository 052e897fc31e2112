#pragma once
// Which machine settings the client may have the guard write for it: the
// security flag `left` (command 35) and the network configuration window's
// four values, all in section NetConfig. Every other name, the security
// password ("window") first of all, is refused.
#include <string>

namespace ov::guard {

bool clientMayWrite(const std::string& section, const std::string& name);
// The network configuration window's values (Server, Port, HttpPort,
// WorkstationName): written only after staff typed the security password.
bool needsStaffPassword(const std::string& section, const std::string& name);

}  // namespace ov::guard
