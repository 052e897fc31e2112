/*
 * Each function returns plain text only. Connection::send then encodes it and refuses any text
 * longer than kMaxMessageLength, so these builders do no length check. The trailing comments show
 * the shape of each text.
 */
#pragma once
// The texts of the messages the workstation sends to the café server.
#include <cstdint>
#include <string>

#include "app/convert.h"
#include "platform/ports/types.h"

namespace ov::requests {

std::string greeting(const std::string& workstationName, const std::string& computerName,
                     const std::string& localIp);                                    // "5|..."
std::string logon(const std::string& customerId, const std::string& password);     // " 1|id|pw||||"
std::string logoff();                                                                // " 2"
std::string changePassword(const std::string& newPassword);                         // "14|pw|"
std::string windowReport(const std::string& className, std::uint32_t processHandle,
                         const std::string& exeName, Hwnd window);                   // " 20|..."
std::string ping();                                                                  // " 25|"
std::string order(std::int16_t serviceType, const std::string& serviceId,
                  const std::string& description, const std::string& unit, double tax,
                  double quantity, Currency rate);                     // "30|..."
std::string stateReceived();                                                         // "36|"

}  // namespace ov::requests
