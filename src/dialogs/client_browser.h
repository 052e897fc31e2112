#pragma once
// Turns one click in a page into a command id and a snapshot of the page's
// input fields. Fields keep their values from one click to the next until a
// later click overwrites them.
#include <cstdint>
#include <string>

#include "app/convert.h"
#include "platform/ports/log.h"
#include "platform/ports/ui.h"

namespace ov {

class ovClientBrowser {
 public:
  bool ValidObject = false;
  bool ValidCommand = false;
  std::string SelectedCommand;
  std::string LogonId;
  std::string LogonPassword;
  std::string NewPassword;
  std::string CurrentCustomer;
  std::string VerifyPassword;
  std::string ServiceID;
  double ServiceQuantity = 0;
  std::string ServiceDescription;
  Currency ServiceRate;
  std::string ServiceUnit;
  std::int16_t ServiceType = 0;
  double ServiceTax = 0;
  std::string FileName;
  std::string sPassword;

  // Numeric fields are read as the café writes them (plainPageNumber); one
  // that does not convert keeps its value and is logged.
  void FindSelected(const ClickSnapshot& click, Log& log);

  // The command ids of the page contract.
  static bool isCommandId(const std::string& id);
};

}  // namespace ov
