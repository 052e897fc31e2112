/*
 * App owns each subsystem by value and hands out references to them. SessionProxy forwards every
 * call it receives to the wsClient or CommandProcessor given to bind, so parts built before the
 * workstation can hold a SessionActions or ConnectionEvents reference now and reach the client
 * later. Because App cannot be copied, and the deleted copy constructor also suppresses an
 * implicit move, the references its members hold to each other stay valid.
 */
#pragma once
// The whole client on a given platform: every subsystem built once and wired
// to the others. Only main chooses the platform.
#include <memory>

#include "ads/advertising.h"
#include "app/form.h"
#include "app/globals.h"
#include "config/language.h"
#include "config/net_config.h"
#include "config/settings.h"
#include "dialogs/change_password_dialog.h"
#include "dialogs/customer_history_dialog.h"
#include "dialogs/html_message_dialog.h"
#include "dialogs/logon_user_dialog.h"
#include "dialogs/security_options.h"
#include "dialogs/service_order_dialog.h"
#include "dialogs/timeout_message_dialog.h"
#include "link/command_processor.h"
#include "link/connection.h"
#include "platform/ports/platform.h"
#include "session/session_record.h"
#include "session/workstation.h"

namespace ov {

// Stands in for the session object until it exists: the dialogs and the
// link are built before it and call it only later.
class SessionProxy : public SessionActions, public ConnectionEvents {
 public:
  // Must run before any forwarding call: until then both pointers are null and every forwarder
  // dereferences them unchecked.
  void bind(wsClient& client, CommandProcessor& processor) {
    client_ = &client;
    processor_ = &processor;
  }
  std::int32_t wsState() const override { return client_->wsState(); }
  void logonCustomer(const std::string& id, const std::string& password) override {
    client_->logonCustomer(id, password);
  }
  void logoffUser() override { client_->logoffUser(); }
  void ChangePassword(const std::string& newPassword) override { client_->ChangePassword(newPassword); }
  void OrderRequest(std::int16_t type, const std::string& id, const std::string& description,
                    const std::string& unit, double tax, double quantity, Currency rate) override {
    client_->OrderRequest(type, id, description, unit, tax, quantity, rate);
  }
  void CloseClient() override { client_->CloseClient(); }
  // The text is processed first, and only afterwards does the client learn that the message was
  // handled.
  void process(const std::string& text) override {
    processor_->process(text);
    client_->messageProcessed();
  }
  void updateState() override { client_->updateState(); }
  void stateAhead(std::int32_t state) override { client_->stateAhead(state); }
  void DeactivateAdvertisements() override { client_->DeactivateAdvertisements(); }

 private:
  wsClient* client_ = nullptr;
  CommandProcessor* processor_ = nullptr;
};

class App {
 public:
  explicit App(Platform platform);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up steps: reads the settings, shows the main window, locks.
  void Main();

  // client(), mainWindow() and workstation() dereference workstation_, which the constructor
  // always sets.
  Platform& platform() { return platform_; }
  Globals& globals() { return globals_; }
  FormRegistry& forms() { return forms_; }
  Settings& settings() { return settings_; }
  SessionRecord& session() { return record_; }
  Connection& connection() { return connection_; }
  wsClient& client() { return workstation_->Client; }
  MainWindow& mainWindow() { return workstation_->mainWindow; }
  Workstation& workstation() { return *workstation_; }
  frmHtmlMessage& htmlMessage() { return htmlMessage_; }
  frmTimeoutMessage& timeoutMessage() { return timeoutMessage_; }
  Advertisements& ads() { return ads_; }
  NetConfigForm& netConfig() { return netConfig_; }

 private:
  // Declaration order is construction order: each member passed to a constructor in app.cpp, apart
  // from netConfig_ and the two pointers, is declared above the member that takes it.
  Platform platform_;
  Globals globals_;
  FormRegistry forms_;
  Settings settings_;
  SessionRecord record_;
  SessionProxy proxy_;
  Language language_;
  SecurityOptions security_;
  Connection connection_;
  Advertisements ads_;
  frmHtmlMessage htmlMessage_;
  frmLogonUser logonUser_;
  frmChangePassword changePassword_;
  frmCustomerHistory customerHistory_;
  frmServiceOrder serviceOrder_;
  frmTimeoutMessage timeoutMessage_;
  NetConfigForm netConfig_;
  // Held by pointer because both need references to the members above and are only created in the
  // constructor body.
  std::unique_ptr<Workstation> workstation_;
  std::unique_ptr<CommandProcessor> processor_;
};

}  // namespace ov
