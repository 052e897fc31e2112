#include "ads/advertising.h"

#include <algorithm>
#include <climits>

#include "app/convert.h"
#include "link/message_fields.h"

namespace ov {
namespace {

// Message fields beyond this are not read.
constexpr std::size_t kMaxFields = 300;

std::string fieldOrEmpty(const MessageFields& fields, std::size_t i) {
  return i <= kMaxFields ? fields[i] : std::string();
}

}  // namespace

Advertisements::Advertisements(const Platform& platform, FormRegistry& forms, Globals& globals,
                               SessionRecord& session)
    : platform_(platform),
      globals_(globals),
      session_(session),
      tmrAdvertisement_(platform.loop.createTimer(0, [this] { tmrAdvertisement_Timer(); })),
      frmAdvertisement_(platform, forms, globals, *this) {}

int Advertisements::countdownMs() const {
  const long long ms = static_cast<long long>(session_.StartAdAfter) * 1000;
  return static_cast<int>(std::clamp<long long>(ms, 0, INT_MAX));  // 0 never fires
}

void Advertisements::SaveAdProfile(const MessageFields& fields) {
  session_.StartAdAfter = 0;
  if (auto count = toInt16(fields[3])) globals_.AdCount = *count;
  if (auto after = toInt32(fields[2])) session_.StartAdAfter = *after;
  // A window already showing reads the new table from its next tick on.
  const int rows = std::max<int>(globals_.AdCount, 0);
  globals_.AdProfile.assign(static_cast<std::size_t>(rows), AdRow{});
  for (int i = 1; i <= rows; ++i) {
    AdRow& row = globals_.AdProfile[static_cast<std::size_t>(i - 1)];
    row.url = fieldOrEmpty(fields, static_cast<std::size_t>(2 * i + 2));
    row.time = fieldOrEmpty(fields, static_cast<std::size_t>(2 * i + 3));
  }
  frmAdvertisement_.profileChanged();
  if (session_.wsState != 1) StartAdCountdown();
}

void Advertisements::StartAdCountdown() {
  tmrAdvertisement_->setInterval(countdownMs());
  tmrAdvertisement_->setEnabled(true);
}

// Activity restarts the countdown only outside a customer session: the
// advertisements never cover a paying customer's work.
void Advertisements::ResetAdTimers() {
  if (inSession()) return;
  tmrAdvertisement_->setEnabled(false);
  tmrAdvertisement_->setInterval(countdownMs());
  tmrAdvertisement_->setEnabled(true);
}

void Advertisements::DeactivateAdvertisements() {
  tmrAdvertisement_->setInterval(0);
  tmrAdvertisement_->setEnabled(false);
  frmAdvertisement_.stopRotation();
  frmAdvertisement_.unload();
}

void Advertisements::tmrAdvertisement_Timer() {
  if (inSession()) {  // a countdown left running when the session began ends here
    DeactivateAdvertisements();
    return;
  }
  if (!frmAdvertisement_.visible()) frmAdvertisement_.show();  // stays enabled
}

}  // namespace ov
