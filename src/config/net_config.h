#pragma once
// frmNetConfig: the small window where café staff set the server's address,
// the two ports and the workstation's name.
#include <string>

#include "app/form.h"
#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "platform/ports/guard.h"

namespace ov {

namespace netconfig {
// The native controls.
inline constexpr const char* kTxtServerName = "txtServerName";
inline constexpr const char* kTxtTCPIpPort = "txtTCPIpPort";
inline constexpr const char* kTxtHttpPort = "txtHttpPort";
inline constexpr const char* kTxtWorkstationName = "txtWorkstationName";
inline constexpr const char* kCmdOK = "cmdOK";
inline constexpr const char* kCmdCancel = "cmdCancel";
// Their labels, as the window shows them.
inline constexpr const char* kServerNameLabel = "Server Name or IP Address";
inline constexpr const char* kTCPIpPortLabel = "TCP/IP Port";
inline constexpr const char* kHttpPortLabel = "HTPP Port";
inline constexpr const char* kWorkstationNameLabel = "Workstation Name";
inline constexpr const char* kOKLabel = "OK";
inline constexpr const char* kCancelLabel = "Cancel";
// The settings section and the port used when none is saved.
inline constexpr const char* kSection = "NetConfig";
inline constexpr const char* kDefaultPort = "9678";
}  // namespace netconfig

class NetConfigForm : public Form, public Dialog {
 public:
  NetConfigForm(Ui& ui, FormRegistry& forms, Globals& globals, Settings& settings, Guard& guard,
                ServerLink& link);

  // Shown without waiting, whatever pID.
  void ShowForm(const std::string& pID, const std::string& argument = {}) override;
  bool isVisible() const override { return visible(); }
  void hideDialog() override { hide(); }

  // Form_Activate: every activation refills the boxes, so unsaved edits go.
  void onActivate() override;
  void onButton(const std::string& name) override;

 private:
  void cmdOK_Click();
  void cmdCancel_Click() { hide(); }

  Globals& globals_;
  Settings& settings_;
  Guard& guard_;
  ServerLink& link_;
};

}  // namespace ov
