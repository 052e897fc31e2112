#pragma once
// The network configuration form: native text boxes for the server, its two
// ports and the workstation's name, with OK and Cancel. No page, no browser.
#include <functional>
#include <map>
#include <string>

class QWidget;
class QLineEdit;

namespace ov::qt {

class NetConfigFields {
 public:
  // Lays the fields out in `window`; a button's click reports its name
  // ("cmdOK", "cmdCancel").
  NetConfigFields(QWidget* window, std::function<void(const std::string&)> onButton);

  void setFieldText(const std::string& name, const std::string& text);
  std::string fieldText(const std::string& name) const;

 private:
  std::map<std::string, QLineEdit*> lineEdits_;
};

}  // namespace ov::qt
