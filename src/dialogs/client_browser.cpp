/*
 * Interprets a click on a server page. FindSelected walks the clicked element's path for a known
 * command id and the nearest WorkstationObject or ApplicationObject, then copies the page's fields
 * or the application's file name into the ovClientBrowser members. Fields the click lacks, and
 * numbers that fail to convert, leave their members unchanged.
 */
#include "dialogs/client_browser.h"

#include <array>
#include <cctype>

namespace ov {
namespace {

// isCommandId matches these exactly, case included.
constexpr std::array<const char*, 15> kCommandIds = {
    "cmdLogon",          "cmdLogoff",        "cmdCancel",       "cmdOK",
    "cmdChangePassword", "cmdClose",         "cmdShowHistory",  "cmdNetConfig",
    "cmdCloseWorkstation", "cmdServiceCancel", "cmdServiceOrder", "cmdMakeOrder",
    "cmdApplication",    "cmdSecureClose",   "cmdSecurityOptions"};

// The walk examines the clicked element and at most 101 ancestors.
constexpr int kWalkLimit = 100;

void readText(const ClickSnapshot& click, const std::string& name, std::string& out) {
  if (auto v = click.field(name)) out = *v;
}

template <typename T, typename Convert>
void readNumber(const ClickSnapshot& click, const std::string& name, T& out, Convert convert, Log& log) {
  auto v = click.field(name);
  if (!v) return;
  // The value must pass plainPageNumber before the converter runs; a failure at either step logs
  // and keeps the previous value.
  if (auto plain = plainPageNumber(*v))
    if (auto n = convert(*plain)) {
      out = *n;
      return;
    }
  // The value is not logged: a customer may type anything into a field.
  log.write("page", "field " + name + " is not a number; it keeps its value");
}

std::optional<double> number(const std::string& s) { return toDouble(s); }
std::optional<Currency> currency(const std::string& s) { return toCurrency(s); }
std::optional<std::int16_t> integer(const std::string& s) { return toInt16(s); }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Attribute names are matched without regard to case, whatever the bridge sent.
void readAttribute(const DomNode& node, const std::string& name, std::string& out) {
  for (const auto& [key, value] : node.attributes)
    if (equalsIgnoringCase(key, name)) {
      out = value;
      return;
    }
}

}  // namespace

bool ovClientBrowser::isCommandId(const std::string& id) {
  for (const char* c : kCommandIds)
    if (id == c) return true;
  return false;
}

void ovClientBrowser::FindSelected(const ClickSnapshot& click, Log& log) {
  // Only the flags and the command are reset on each call; the data members keep values from
  // earlier clicks.
  ValidObject = false;
  ValidCommand = false;
  SelectedCommand.clear();

  const DomNode* workstation = nullptr;
  const DomNode* application = nullptr;
  std::string command;
  int steps = 0;
  for (std::size_t i = 0; i < click.path.size(); ++i) {
    // Here steps equals i, so exceeded first holds at i = 101; that node is still examined before
    // the break.
    const bool exceeded = steps > kWalkLimit;
    ++steps;
    const DomNode& node = click.path[i];
    // The walk ends at the first object node, so a command id above it is never seen.
    if (node.id == "WorkstationObject") {
      workstation = &node;
      break;
    }
    if (node.id == "ApplicationObject") {
      application = &node;
      break;
    }
    if (isCommandId(node.id)) command = node.id;  // an outer id replaces an inner one
    if (exceeded) break;
  }

  // A command can be valid while ValidObject stays false, when no object node lies on the path.
  if (!command.empty()) {
    ValidCommand = true;
    SelectedCommand = command;
  }
  if (workstation) {
    ValidObject = true;
    readAttribute(*workstation, "ovcustomer", CurrentCustomer);
    readText(click, "txtCustomerID", LogonId);
    readText(click, "txtPassword", LogonPassword);
    readText(click, "txtNewPassword", NewPassword);
    readText(click, "txtVerifyPassword", VerifyPassword);
    readText(click, "cbServices", ServiceID);
    readNumber(click, "txtQuantity", ServiceQuantity, number, log);
    // The service fields are keyed by the service id just read, so ServiceID must come first; with
    // service 7 the price is read from txtsPrice7.
    readText(click, "txtsDescription" + ServiceID, ServiceDescription);
    readNumber(click, "txtsPrice" + ServiceID, ServiceRate, currency, log);
    readText(click, "txtsUnit" + ServiceID, ServiceUnit);
    readNumber(click, "txtsType" + ServiceID, ServiceType, integer, log);
    readNumber(click, "txtsTax" + ServiceID, ServiceTax, number, log);
    readText(click, "txtSecurityPassword", sPassword);
  } else if (application) {
    ValidObject = true;
    readAttribute(*application, "filename", FileName);
  }
}

}  // namespace ov
