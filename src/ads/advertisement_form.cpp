#include "ads/advertisement_form.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/convert.h"
#include "app/platform_helpers.h"

namespace ov {
namespace {

constexpr int kMouseMovesAllowed = 15;

}  // namespace

frmAdvertisement::frmAdvertisement(const Platform& platform, FormRegistry& forms, Globals& globals,
                                   Advertising& owner)
    : Form(FormKind::Advertisement, platform.ui, forms), platform_(platform), globals_(globals), owner_(owner) {}

void frmAdvertisement::onLoad() {
  AllowNavigation = false;
  CurrentAd = 0;
  globals_.AdMouseMoves = 0;
  attached_ = false;
  waitingForProfile_ = false;
  // Fires right after the window opens.
  tmrAdDuration_ = platform_.loop.createTimer(1, [this] { tmrAdDuration_Timer(); });
  tmrAdDuration_->setEnabled(true);
}

void frmAdvertisement::onUnload() {
  tmrAdDuration_.reset();
  attached_ = false;
}

void frmAdvertisement::stopRotation() {
  waitingForProfile_ = false;
  if (tmrAdDuration_) tmrAdDuration_->setInterval(0);
}

void frmAdvertisement::profileChanged() {
  if (!waitingForProfile_ || !tmrAdDuration_) return;
  waitingForProfile_ = false;
  tmrAdDuration_->setInterval(1);  // the rotation starts again right away
}

void frmAdvertisement::onActivate() {
  if (!loaded()) return;
  SetTopMost(platform_.windows, handle(), kTrue);
  FitAdWindow();
  AllowNavigation = true;
  CurrentAd = 0;
  globals_.AdMouseMoves = 0;
  view().navigate("about:blank", 0);
  // The window manager may activate the window after the first tick: the
  // rotation starts again right away, so the first advertisement gets its
  // whole slot instead of a blank page.
  waitingForProfile_ = false;
  if (tmrAdDuration_) tmrAdDuration_->setInterval(1);
}

void frmAdvertisement::FitAdWindow() {
  if (!loaded()) return;
  globals_.AdMouseMoves = 0;
  WindowSystem& w = platform_.windows;
  const RectTwips work = w.workArea();
  const float h = std::max(w.screenHeight(), work.height);
  const float width = std::max(w.screenWidth(), work.width);
  // Borders lie outside the screen.
  const RectTwips r{-10, -10, width + 60, h + 60};
  view().placeBrowser(r);
  view().setGeometry(r);
}

double frmAdvertisement::showTime(std::int16_t ad) const {
  if (ad < 1 || static_cast<std::size_t>(ad) > globals_.AdProfile.size()) return 0;
  return toDouble(globals_.AdProfile[ad - 1].time).value_or(0);
}

std::int16_t frmAdvertisement::NextAd(std::int16_t current) const {
  const int count = std::min<int>(globals_.AdCount, static_cast<int>(globals_.AdProfile.size()));
  if (count <= 0) return 0;
  int ad = current;
  for (int tried = 0; tried < count; ++tried) {
    ad = ad >= count || ad < 0 ? 1 : ad + 1;
    if (showTime(static_cast<std::int16_t>(ad)) > 0) return static_cast<std::int16_t>(ad);
  }
  return 0;
}

void frmAdvertisement::tmrAdDuration_Timer() {
  const std::int16_t next = NextAd(CurrentAd);
  if (next == 0) {
    // Nothing to show: keep what is on screen. Only a new profile can change
    // that, and it restarts the rotation (profileChanged); a timer that looked
    // again would wake the idle program for nothing.
    waitingForProfile_ = true;
    tmrAdDuration_->setInterval(0);
    return;
  }
  CurrentAd = next;
  AllowNavigation = true;
  globals_.AdMouseMoves = 0;
  view().navigate(globals_.AdProfile[CurrentAd - 1].url, 0);
  if (!tmrAdDuration_) return;  // the navigation's events closed the window
  const double ms = roundHalfEven(showTime(CurrentAd) * 1000.0);
  tmrAdDuration_->setInterval(ms >= INT_MAX ? INT_MAX : static_cast<int>(ms));
}

void frmAdvertisement::onBeforeNavigate(const std::string&, bool, bool* cancel) {
  // Only the navigations the program starts itself pass.
  if (cancel) *cancel = !AllowNavigation;
  AllowNavigation = false;
  attached_ = false;
  globals_.AdMouseMoves = 0;
}

void frmAdvertisement::onDocumentComplete(bool topLevel, const std::string&) {
  if (topLevel) attached_ = true;
}

bool frmAdvertisement::onPageClick(const ClickSnapshot&) { return true; }

bool frmAdvertisement::onPageContextMenu() { return !attached_; }

void frmAdvertisement::onPageMouseMove() {
  if (!attached_) return;
  ++globals_.AdMouseMoves;
  if (globals_.AdMouseMoves > kMouseMovesAllowed) owner_.DeactivateAdvertisements();
}

void frmAdvertisement::onPageKeyDown() {
  if (attached_) owner_.DeactivateAdvertisements();
}

void frmAdvertisement::onKeyDown(int*, int) { owner_.DeactivateAdvertisements(); }

// Over the form itself, outside the browser: the countdown shows it again.
void frmAdvertisement::onMouseMove() { hide(); }

}  // namespace ov
