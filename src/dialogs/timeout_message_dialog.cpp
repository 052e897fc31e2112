/*
 * Slides the server's time-out warning up from below the screen, holds it there and slides it back
 * down, all driven by one timer whose interval changes with the phase. onLoad places the window
 * under the screen and creates the timer, ShowMessage enables the timer and loads the page, and
 * Timer1_Timer moves the window one step per tick. A click on the loaded page ends the slide at
 * once.
 */
#include "dialogs/timeout_message_dialog.h"

#include "app/platform_helpers.h"
#include "app/url.h"

namespace ov {
namespace {

constexpr float kHeight = 1500;
constexpr float kStep = 50;
constexpr int kFirstInterval = 500;
constexpr int kSlideInterval = 10;
constexpr int kWaitInterval = 9000;

}  // namespace

frmTimeoutMessage::frmTimeoutMessage(const Platform& platform, FormRegistry& forms,
                                     const Globals& globals, std::function<float()> mainWindowWidth)
    : Form(FormKind::TimeoutMessage, platform.ui, forms),
      platform_(platform),
      globals_(globals),
      mainWindowWidth_(std::move(mainWindowWidth)) {}

void frmTimeoutMessage::onLoad() {
  attached_ = false;
  Timer1_ = platform_.loop.createTimer(kFirstInterval, [this] { Timer1_Timer(); });
  // With no width function given, the window is zero twips wide.
  const float width = mainWindowWidth_ ? mainWindowWidth_() : 0;
  const float screenW = platform_.windows.screenWidth();
  const float screenH = platform_.windows.screenHeight();
  // Just below the visible screen, flush with its right edge.
  view().setGeometry({screenW - width, screenH, width, kHeight});
  placeBrowser();
  DirectionIsUp = true;
}

void frmTimeoutMessage::onUnload() {
  Timer1_.reset();
  attached_ = false;
}

void frmTimeoutMessage::ShowMessage() {
  FormView& v = view();
  DirectionIsUp = true;
  // Neither the place nor the interval is reset: the slide goes on from there.
  Timer1_->setEnabled(true);
  v.navigate(serverPageUrl(globals_, "/ws/wsTimeoutMessage.asp?msgID=502"), 0);
  v.setVisible(true);
  SetTopMost(platform_.windows, handle(), kTrue);
}

void frmTimeoutMessage::Timer1_Timer() {
  // Each tick sets the slide interval again; only reaching the top sets the 9000 ms wait, so the
  // first downward tick comes after that wait.
  Timer1_->setInterval(kSlideInterval);
  const RectTwips g = view().geometry();
  const float screenH = platform_.windows.screenHeight();
  if (DirectionIsUp) {
    const float top = g.top - kStep;
    moveTop(top);
    // Example: with a screen 11520 twips high, the window starts at top 11520 and stops at the
    // first top at or below 10030, which is 10020 after 30 steps; then it waits.
    if (top <= screenH - (g.height - 10)) {  // up: the lower edge is at the screen's
      Timer1_->setInterval(kWaitInterval);
      DirectionIsUp = false;
    }
    placeBrowser();
  } else {
    const float top = g.top + kStep;
    moveTop(top);
    // From 10020 it takes 31 steps down to 11570, the first top at or past 11530, and there it
    // hides.
    if (top >= screenH + 10) {  // out of sight
      Timer1_->setEnabled(false);
      hide();
    }
  }
}

void frmTimeoutMessage::moveTop(float top) {
  RectTwips g = view().geometry();
  g.top = top;
  view().setGeometry(g);
}

void frmTimeoutMessage::placeBrowser() {
  const RectTwips g = view().geometry();
  view().placeBrowser({0, 0, g.width, g.height});
}

void frmTimeoutMessage::onBeforeNavigate(const std::string& url, bool, bool* cancel) {
  checkNavigation(url, cancel);
  if (cancel && *cancel) return;  // the page shown stays
  attached_ = false;
}

void frmTimeoutMessage::onDocumentComplete(bool topLevel, const std::string&) {
  if (topLevel) attached_ = true;
}

// A click on the attached page stops the slide and hides the window, and returning false keeps the
// click's default action from happening.
bool frmTimeoutMessage::onPageClick(const ClickSnapshot&) {
  if (!attached_) return true;
  Timer1_->setEnabled(false);
  hide();
  return false;
}

bool frmTimeoutMessage::onPageContextMenu() { return !attached_; }

}  // namespace ov
