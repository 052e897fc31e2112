#pragma once
// The advertisement profile, the countdown to the advertisement window and
// the window itself.
#include <memory>

#include "ads/advertisement_form.h"
#include "app/globals.h"
#include "app/services.h"
#include "platform/ports/platform.h"
#include "session/session_record.h"

namespace ov {

class Advertisements : public Advertising {
 public:
  // StartAdAfter lives in `session`; the profile and the mouse count in `globals`.
  Advertisements(const Platform& platform, FormRegistry& forms, Globals& globals, SessionRecord& session);

  // Command 32: StartAdAfter in field 2, AdCount in field 3, then URL and show
  // time of each advertisement.
  void SaveAdProfile(const MessageFields& fields) override;
  void StartAdCountdown() override;
  void ResetAdTimers() override;
  void DeactivateAdvertisements() override;

  frmAdvertisement& window() { return frmAdvertisement_; }
  const Timer& countdown() const { return *tmrAdvertisement_; }

 private:
  void tmrAdvertisement_Timer();
  int countdownMs() const;
  bool inSession() const { return session_.wsState == 1; }

  Platform platform_;
  Globals& globals_;
  SessionRecord& session_;
  std::unique_ptr<Timer> tmrAdvertisement_;
  frmAdvertisement frmAdvertisement_;
};

}  // namespace ov
