#include "platform/linux/input_grab.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace ov {
namespace {

constexpr int kFirstRetryMs = 10;
constexpr int kLongestRetryMs = 1000;
// Refused this long: taken from the program that holds it.
constexpr auto kTakeAfter = std::chrono::milliseconds(200);
// Refused this long: the lock does not hold.
constexpr auto kGiveUpAfter = std::chrono::seconds(2);

template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* p) {
  return {p, &std::free};
}

struct Other {
  xcb_window_t window;
  bool overrideRedirect;
};

}  // namespace

InputGrab::InputGrab(xcb_connection_t* connection, xcb_window_t root, Log& log,
                     std::function<std::vector<xcb_window_t>()> ownTops)
    : conn_(connection), root_(root), log_(log), ownTops_(std::move(ownTops)) {
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, this, [this] {
    if (!wanted_) return;
    bool ok = attempt();
    const auto refused = Clock::now() - refusedSince_;
    if (!ok && refused >= kTakeAfter) ok = takeFromOthers();
    if (ok) return taken(refused, "grabbed");
    if (refused >= kGiveUpAfter && !lostLogged_) {
      lostLogged_ = true;
      log_.write("lock", "another program keeps the keyboard or the pointer; the lock does not hold");
    }
    retryLater();
  });
}

void InputGrab::take(xcb_window_t window) {
  window_ = window;
  wanted_ = true;
  if (attempt()) {
    retry_.stop();
    refusing_ = false;
    delayMs_ = 0;
    return;
  }
  if (refusing_) return;  // the timer is on it
  refusing_ = true;
  lostLogged_ = false;
  refusedSince_ = Clock::now();
  log_.write("lock", "keyboard or pointer grab refused (keyboard " + std::to_string(keyboardStatus_) +
                         ", pointer " + std::to_string(pointerStatus_) + "); trying again");
  retryLater();
}

void InputGrab::lost() {
  held_ = false;
  if (wanted_) take(window_);
}

void InputGrab::stop() {
  wanted_ = false;
  refusing_ = false;
  delayMs_ = 0;
  retry_.stop();
  xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
  xcb_flush(conn_);
  held_ = false;
}

// Both grabs, owner events on: what happens in the program's own windows
// reaches them as usual; everything else comes to the grab window.
bool InputGrab::attempt() {
  const std::uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW;
  auto kc = xcb_grab_keyboard(conn_, 1, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  auto pc = xcb_grab_pointer(conn_, 1, window_, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME);
  auto k = owned(xcb_grab_keyboard_reply(conn_, kc, nullptr));
  auto p = owned(xcb_grab_pointer_reply(conn_, pc, nullptr));
  keyboardStatus_ = k ? k->status : -1;
  pointerStatus_ = p ? p->status : -1;
  held_ = keyboardStatus_ == XCB_GRAB_STATUS_SUCCESS && pointerStatus_ == XCB_GRAB_STATUS_SUCCESS;
  return held_;
}

void InputGrab::taken(Clock::duration refused, const std::string& how) {
  log_.write("lock", "keyboard and pointer " + how + " after " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(refused).count()) + " ms");
  retry_.stop();
  refusing_ = false;
  delayMs_ = 0;
  if (taken_) taken_();
}

void InputGrab::guardWindows(std::vector<xcb_window_t> windows) {
  guardWindows_ = std::move(windows);
  guardKnown_ = true;
}

bool InputGrab::isGuardWindow(xcb_window_t window) const {
  return std::find(guardWindows_.begin(), guardWindows_.end(), window) != guardWindows_.end();
}

bool InputGrab::viewable(xcb_window_t window) {
  auto a = owned(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The service's cover holds the grabs and asks for none again. Under a
// server grab no other program runs between the end of its grabs (its
// windows unmapped) and ours; the lock's own window, viewable over the whole
// screen, hides the moment the cover is away, and it is mapped again before
// anything else runs.
bool InputGrab::takeFromGuard() {
  if (!wanted_ || held_ || !guardKnown_) return held_;
  const auto refused = refusing_ ? Clock::now() - refusedSince_ : Clock::duration::zero();
  xcb_grab_server(conn_);
  std::vector<xcb_window_t> unmapped;
  bool ok = false;
  if (viewable(window_)) {
    for (xcb_window_t w : guardWindows_) {
      if (!viewable(w)) continue;
      xcb_unmap_window(conn_, w);
      unmapped.push_back(w);
    }
    ok = attempt();
  }
  for (auto it = unmapped.rbegin(); it != unmapped.rend(); ++it) xcb_map_window(conn_, *it);
  xcb_ungrab_server(conn_);
  xcb_flush(conn_);
  if (ok) taken(refused, "taken over from the guard service's cover");
  return ok;
}

// Under a server grab nothing else runs: the other programs' windows are
// unmapped from the top down until the grab succeeds, then mapped again as
// they were (a managed window's frame is mapped past the window manager).
bool InputGrab::takeFromOthers() {
  // Until the service has named its cover, any window might be it.
  if (underGuard_ && !guardKnown_) return false;
  const bool takeable = keyboardStatus_ == XCB_GRAB_STATUS_ALREADY_GRABBED ||
                        keyboardStatus_ == XCB_GRAB_STATUS_FROZEN || keyboardStatus_ == XCB_GRAB_STATUS_SUCCESS;
  const bool pointerTakeable = pointerStatus_ == XCB_GRAB_STATUS_ALREADY_GRABBED ||
                               pointerStatus_ == XCB_GRAB_STATUS_FROZEN || pointerStatus_ == XCB_GRAB_STATUS_SUCCESS;
  if (!takeable || !pointerTakeable) return false;  // the grab window is not viewable: nothing to take
  // Read before the server grab: the list of own windows comes from another connection.
  const std::vector<xcb_window_t> others = othersTopDown();
  xcb_grab_server(conn_);
  std::vector<Other> unmapped;
  bool ok = false;
  for (xcb_window_t w : others) {
    auto a = owned(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr));
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    xcb_unmap_window(conn_, w);
    unmapped.push_back({w, a->override_redirect != 0});
    if ((ok = attempt())) break;
  }
  for (auto it = unmapped.rbegin(); it != unmapped.rend(); ++it) {
    const std::uint32_t on = 1, off = 0;
    if (!it->overrideRedirect) xcb_change_window_attributes(conn_, it->window, XCB_CW_OVERRIDE_REDIRECT, &on);
    xcb_map_window(conn_, it->window);
    if (!it->overrideRedirect) xcb_change_window_attributes(conn_, it->window, XCB_CW_OVERRIDE_REDIRECT, &off);
  }
  xcb_ungrab_server(conn_);
  xcb_flush(conn_);
  if (ok)
    log_.write("lock", "took the keyboard and pointer from another program (" + std::to_string(unmapped.size()) +
                           " window(s) unmapped for a moment)");
  return ok;
}

// The root's children that are not the program's own, top first.
std::vector<xcb_window_t> InputGrab::othersTopDown() {
  std::vector<xcb_window_t> out;
  auto tree = owned(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr));
  if (!tree) return out;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  const std::vector<xcb_window_t> own = ownTops_ ? ownTops_() : std::vector<xcb_window_t>{};
  for (int i = count - 1; i >= 0; --i)
    if (std::find(own.begin(), own.end(), kids[i]) == own.end() && !isGuardWindow(kids[i])) out.push_back(kids[i]);
  return out;
}

void InputGrab::retryLater() {
  delayMs_ = delayMs_ == 0 ? kFirstRetryMs : std::min(delayMs_ * 2, kLongestRetryMs);
  retry_.start(delayMs_);
}

}  // namespace ov
