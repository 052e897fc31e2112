#pragma once
// Recording stand-ins for the subsystems that the dialogs call.
#include <string>
#include <vector>

#include "app/services.h"
#include "link/message_fields.h"

namespace ov::testing {

// One journal for every stand-in, so a test sees the order of calls.
using Journal = std::vector<std::string>;

class RecordingSession : public SessionActions {
 public:
  explicit RecordingSession(Journal& journal) : journal_(journal) {}
  std::int32_t wsState() const override { return state; }
  // Id and password are each put inside brackets, so an empty or space-padded value still shows.
  // The password goes into the journal exactly as typed.
  void logonCustomer(const std::string& id, const std::string& password) override {
    journal_.push_back("logon [" + id + "] [" + password + "]");
  }
  void logoffUser() override { journal_.push_back("logoff"); }
  void ChangePassword(const std::string& newPassword) override {
    journal_.push_back("change [" + newPassword + "]");
  }
  // The numbers go through formatDouble and formatCurrency, so an expected line must use whatever
  // text those give.
  void OrderRequest(std::int16_t type, const std::string& id, const std::string& description,
                    const std::string& unit, double tax, double quantity, Currency rate) override {
    journal_.push_back("order " + std::to_string(type) + " [" + id + "] [" + description + "] [" + unit + "] " +
                       formatDouble(tax) + " " + formatDouble(quantity) + " " + formatCurrency(rate));
  }
  void CloseClient() override { journal_.push_back("close client"); }
  // Set by a test to steer what wsState() reports; it starts at 0.
  std::int32_t state = 0;

 private:
  Journal& journal_;
};

class RecordingMessages : public MessageDialog {
 public:
  explicit RecordingMessages(Journal& journal) : journal_(journal) {}
  void ShowForm(const std::string& pID, const std::string& msgEnglish, const std::string& msgID,
                const std::string& msgParametar) override {
    journal_.push_back("message " + pID + " [" + msgEnglish + "] [" + msgID + "] [" + msgParametar + "]");
  }

 private:
  Journal& journal_;
};

// frmNetConfig as the message dialog opens it after the password.
class RecordingNetConfig : public Dialog {
 public:
  explicit RecordingNetConfig(Journal& journal) : journal_(journal) {}
  // Only the id is journaled and the second argument is ignored; shown stays true until
  // hideDialog.
  void ShowForm(const std::string& pID, const std::string&) override {
    journal_.push_back("netconfig " + pID);
    shown = true;
  }
  bool isVisible() const override { return shown; }
  void hideDialog() override { shown = false; }
  // Public so that a test can set or read visibility without a ShowForm call.
  bool shown = false;

 private:
  Journal& journal_;
};

class RecordingAds : public Advertising {
 public:
  explicit RecordingAds(Journal& journal) : journal_(journal) {}
  void ResetAdTimers() override { journal_.push_back("reset ads"); }
  void DeactivateAdvertisements() override { journal_.push_back("deactivate ads"); }
  void StartAdCountdown() override { journal_.push_back("start ads"); }
  // Records only that the call happened, not the fields passed.
  void SaveAdProfile(const MessageFields&) override { journal_.push_back("ad profile"); }

 private:
  Journal& journal_;
};

}  // namespace ov::testing
