#pragma once
// frmAdvertisement: the full-screen, always-on-top window that rotates the
// advertisements of the profile while the workstation is idle.
#include <cstdint>
#include <memory>

#include "app/form.h"
#include "app/globals.h"
#include "app/services.h"
#include "platform/ports/platform.h"

namespace ov {

class frmAdvertisement : public Form {
 public:
  // `owner` is asked to deactivate the advertisements on customer activity.
  frmAdvertisement(const Platform& platform, FormRegistry& forms, Globals& globals, Advertising& owner);

  bool AllowNavigation = false;
  std::int16_t CurrentAd = 0;  // 1-based; 0 before the first

  // Stops the rotation (tmrAdDuration interval 0).
  void stopRotation();
  // A new profile was stored: a window waiting for something to show starts
  // its rotation again.
  void profileChanged();
  const Timer* durationTimer() const { return tmrAdDuration_.get(); }

  // FormEvents
  void onActivate() override;
  void onKeyDown(int* keyCode, int shift) override;
  void onMouseMove() override;
  void onDisplayChanged() override { FitAdWindow(); }
  void onSettingChanged() override { FitAdWindow(); }
  void onBeforeNavigate(const std::string& url, bool topLevel, bool* cancel) override;
  void onDocumentComplete(bool topLevel, const std::string& url) override;
  bool onPageClick(const ClickSnapshot& click) override;
  bool onPageContextMenu() override;
  void onPageKeyDown() override;
  void onPageMouseMove() override;

 protected:
  void onLoad() override;
  void onUnload() override;

 private:
  void FitAdWindow();
  void tmrAdDuration_Timer();
  // The next advertisement after `current` with a show time above 0, going
  // round after the last; 0 when there is none.
  std::int16_t NextAd(std::int16_t current) const;
  double showTime(std::int16_t ad) const;

  Platform platform_;
  Globals& globals_;
  Advertising& owner_;
  std::unique_ptr<Timer> tmrAdDuration_;
  bool attached_ = false;
  bool waitingForProfile_ = false;  // the rotation found nothing to show
};

}  // namespace ov
