#include "config/net_config.h"

namespace ov {

using namespace netconfig;

NetConfigForm::NetConfigForm(Ui& ui, FormRegistry& forms, Globals& globals, Settings& settings, Guard& guard,
                             ServerLink& link)
    : Form(FormKind::NetConfig, ui, forms), globals_(globals), settings_(settings), guard_(guard), link_(link) {}

void NetConfigForm::ShowForm(const std::string& pID, const std::string& argument) {
  (void)pID, (void)argument;
  show();
}

void NetConfigForm::onActivate() {
  FormView& v = view();
  v.setFieldText(kTxtServerName, globals_.ServerName);
  v.setFieldText(kTxtHttpPort, globals_.HttpPort);
  v.setFieldText(kTxtWorkstationName, globals_.WorkstationName);
  v.setFieldText(kTxtTCPIpPort, settings_.GetConfigValue(kSection, "Port", kDefaultPort));
}

void NetConfigForm::onButton(const std::string& name) {
  if (name == kCmdOK)
    cmdOK_Click();
  else if (name == kCmdCancel)
    cmdCancel_Click();
}

// Saved as typed, without checks; the globals take the new values only when
// Reconnect rereads them (while not connected). A save refused for lack of
// The machine settings are written by the guard service; a refused save is
// logged there and the window goes on.
void NetConfigForm::cmdOK_Click() {
  FormView& v = view();
  const std::string server = v.fieldText(kTxtServerName);
  const std::string httpPort = v.fieldText(kTxtHttpPort);
  const std::string port = v.fieldText(kTxtTCPIpPort);
  const std::string workstation = v.fieldText(kTxtWorkstationName);
  guard_.saveMachineValue(kSection, "Server", server);
  guard_.saveMachineValue(kSection, "HttpPort", httpPort);
  guard_.saveMachineValue(kSection, "Port", port);
  guard_.saveMachineValue(kSection, "WorkstationName", workstation);
  link_.Reconnect();
  hide();
}

}  // namespace ov
