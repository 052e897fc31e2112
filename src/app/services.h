#pragma once
// What the subsystems ask of one another. Each is implemented by one
// subsystem and wired together at start-up, so every subsystem can be
// tested with recording stand-ins for the others.
#include <cstdint>
#include <string>

#include "app/convert.h"

namespace ov {

class MessageFields;

// frmHtmlMessage.ShowForm: pID "ShowMessage", "SecurityPassword",
// "ShowSecurityAlert", "cmdClose", "cmdCancel".
class MessageDialog {
 public:
  virtual ~MessageDialog() = default;
  virtual void ShowForm(const std::string& pID, const std::string& msgEnglish = {},
                        const std::string& msgID = {}, const std::string& msgParametar = {}) = 0;
};

// A dialog window opened by its ShowForm (frmLogonUser, frmChangePassword,
// frmCustomerHistory, frmServiceOrder, frmNetConfig).
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual void ShowForm(const std::string& pID, const std::string& argument = {}) = 0;
  virtual bool isVisible() const = 0;
  virtual void hideDialog() = 0;
};

// frmTimeoutMessage.ShowMessage.
class TimeoutWarning {
 public:
  virtual ~TimeoutWarning() = default;
  virtual void ShowMessage() = 0;
};

// The link to the café server as the other subsystems use it.
class ServerLink {
 public:
  virtual ~ServerLink() = default;
  // EncodeText, then SendToServer.
  virtual void send(const std::string& message) = 0;
  virtual void closeSocket() = 0;
  virtual void Reconnect() = 0;
};

// The advertisement countdown and window.
class Advertising {
 public:
  virtual ~Advertising() = default;
  virtual void ResetAdTimers() = 0;
  virtual void DeactivateAdvertisements() = 0;
  virtual void StartAdCountdown() = 0;
  virtual void SaveAdProfile(const MessageFields& fields) = 0;
};

// The security options that the server sends (command 35).
class SecurityStore {
 public:
  virtual ~SecurityStore() = default;
  virtual void SaveSecurityOptions(std::int16_t secure, const std::string& password) = 0;
};

// The language data that the server pushes (commands 23 and 24).
class LanguageStore {
 public:
  virtual ~LanguageStore() = default;
  virtual void ReceiveLanguage(const MessageFields& fields) = 0;
  virtual void ReceiveCharset(const MessageFields& fields) = 0;
};

// The session operations that dialogs and windows call on Client.
class SessionActions {
 public:
  virtual ~SessionActions() = default;
  virtual std::int32_t wsState() const = 0;
  virtual void logonCustomer(const std::string& customerId, const std::string& password) = 0;
  virtual void logoffUser() = 0;
  virtual void ChangePassword(const std::string& newPassword) = 0;
  virtual void OrderRequest(std::int16_t serviceType, const std::string& serviceId,
                            const std::string& description, const std::string& unit,
                            double tax, double quantity, Currency rate) = 0;
  // PreventUnload = False, then unload the main window: the program ends.
  virtual void CloseClient() = 0;
};

}  // namespace ov
