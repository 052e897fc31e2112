/*
 * Builds each outgoing text by joining its fields with "|". Numbers go through the conversion
 * helpers, and text fields are inserted as given.
 */
#include "link/requests.h"

namespace ov::requests {

std::string greeting(const std::string& workstationName, const std::string& computerName,
                     const std::string& localIp) {
  // The connection sends this first on every new connection, naming the workstation, the computer
  // and its local IP address.
  return "5|" + workstationName + "|" + computerName + "|" + localIp + "|";
}

std::string logon(const std::string& customerId, const std::string& password) {
  // Four empty fields follow the password, each closed by its own "|".
  return signedStyle(1LL) + "|" + customerId + "|" + password + "||||";
}

std::string logoff() { return signedStyle(2LL); }

std::string changePassword(const std::string& newPassword) { return "14|" + newPassword + "|"; }

std::string windowReport(const std::string& className, std::uint32_t processHandle,
                         const std::string& exeName, Hwnd window) {
  // The class name is cut to its first 200 characters; a shorter name is kept whole. The window is
  // the last field, with no closing "|".
  return signedStyle(20LL) + "|" + className.substr(0, 200) + "|" + plainNumber(processHandle) + "|" +
         exeName + "|" + plainNumber(window);
}

std::string ping() { return signedStyle(25LL) + "|"; }

std::string order(std::int16_t serviceType, const std::string& serviceId,
                  const std::string& description, const std::string& unit, double tax,
                  double quantity, Currency rate) {
  return "30|" + plainNumber(serviceType) + "|" + serviceId + "|" + description + "|" + unit + "|" +
         formatDouble(tax) + "|" + formatDouble(quantity) + "|" + formatCurrency(rate) + "|";
}

std::string stateReceived() { return "36|"; }

}  // namespace ov::requests
