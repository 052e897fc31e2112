#include "guard/cover.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace ov::guard {
namespace {

constexpr uint32_t kWindowEvents = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_FOCUS_CHANGE;
// How long going up waits for the X server to have mapped and raised the
// cover. A program that holds a server grab (and is stopped) makes it wait
// in vain: the requests are queued and take effect once the grab ends.
constexpr int kServerWaitMs = 100;
// The pause between refused grabs after the first retry.
constexpr int kRefusedRetryUs = 500;

}  // namespace

Cover::Cover(std::string display, std::optional<XCookie> cookie)
    : display_(std::move(display)), cookie_(std::move(cookie)) {}

Cover::~Cover() { disconnect(); }

void Cover::disconnect() {
  if (c_) xcb_disconnect(c_);
  c_ = nullptr;
  window_ = 0;
  overlayPart_ = 0;  // the server lets go of the overlay with the connection
  overlayPartId_ = 0;
  overlayHolds_ = 0;
  keyboard_ = pointer_ = false;
  keyboardAsked_.reset();
  pointerAsked_.reset();
}

int Cover::fileDescriptor() const { return c_ ? xcb_get_file_descriptor(c_) : -1; }

bool Cover::prepare() {
  if (c_ && !xcb_connection_has_error(c_)) return true;
  disconnect();
  int screenNumber = 0;
  if (cookie_) {
    std::vector<char> name(cookie_->name.begin(), cookie_->name.end());
    std::vector<char> data(cookie_->data.begin(), cookie_->data.end());
    xcb_auth_info_t auth{static_cast<int>(name.size()), name.data(), static_cast<int>(data.size()), data.data()};
    c_ = xcb_connect_to_display_with_auth_info(display_.c_str(), &auth, &screenNumber);
  } else {
    c_ = xcb_connect(display_.c_str(), &screenNumber);
  }
  if (!c_ || xcb_connection_has_error(c_)) {
    disconnect();
    return false;
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;
  root_ = screen->root;
  black_ = screen->black_pixel;
  visual_ = screen->root_visual;
  width_ = screen->width_in_pixels;
  height_ = screen->height_in_pixels;
  // The root's size changes with the monitors (RandR): its ConfigureNotify says so.
  const uint32_t rootEvents[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, rootEvents);
  findOverlay();
  makeWindow();
  return true;
}

// The overlay's id, learnt by asking for the window and letting it go.
void Cover::findOverlay() {
  overlay_ = 0;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_composite_id);
  if (!ext || !ext->present) return;
  auto* version = xcb_composite_query_version_reply(c_, xcb_composite_query_version(c_, 0, 4), nullptr);
  const bool recent = version && (version->major_version > 0 || version->minor_version >= 3);
  free(version);
  if (!recent) return;
  auto* overlay = xcb_composite_get_overlay_window_reply(c_, xcb_composite_get_overlay_window(c_, root_), nullptr);
  if (!overlay) return;
  overlay_ = overlay->overlay_win;
  free(overlay);
  // The part's id is known ahead, so the client's lock knows it before it
  // first sees the part.
  overlayPartId_ = xcb_generate_id(c_);
  xcb_composite_release_overlay_window(c_, root_);
}

// A covering cover has a part inside the overlay window,
// a plain window above every child of the root and under nothing a program
// draws on the overlay itself. The grabs stay with the cover on the root,
// which is never moved: a move would end them for a moment. In any other
// mode there is no such part, so that the client's lock can go above.
void Cover::placeOverlayPart() {
  const bool wanted = overlay_ && mode_ == CoverMode::Covering;
  if (wanted == (overlayPart_ != 0)) return;
  if (!wanted) {
    // Let go of the overlay first: when the cover was its last holder the
    // part goes with it, and a lock watching the overlay never sees it
    // without the part while the cover still holds it.
    for (; overlayHolds_ > 0; --overlayHolds_) xcb_composite_release_overlay_window(c_, root_);
    xcb_destroy_window(c_, overlayPart_);
    overlayPart_ = 0;
    return;
  }
  xcb_discard_reply(c_, xcb_composite_get_overlay_window(c_, root_).sequence);  // made and mapped
  ++overlayHolds_;
  const uint32_t overlayEvents[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(c_, overlay_, XCB_CW_EVENT_MASK, overlayEvents);
  overlayPart_ = overlayPartId_;
  const uint32_t values[] = {black_, 1, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, overlayPart_, overlay_, 0, 0, static_cast<uint16_t>(width_),
                    static_cast<uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c_, overlayPart_);
}

// Whatever another program did to the overlay or the part in it is undone.
bool Cover::handleOverlay(const xcb_generic_event_t* e) {
  if (!overlayPart_) return false;
  switch (e->response_type & 0x7f) {
    case XCB_UNMAP_NOTIFY: {
      auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
      if (u->window != overlay_ && u->window != overlayPart_) return false;
      xcb_map_window(c_, u->window);
      return true;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
      if (r->window != overlayPart_ || r->parent == overlay_) return r->window == overlayPart_;
      xcb_reparent_window(c_, overlayPart_, overlay_, 0, 0);
      return true;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
      if (d->window != overlayPart_) return d->window == overlay_;
      overlayPart_ = 0;  // with the overlay, perhaps: asked for again
      placeOverlayPart();
      return true;
    }
    default:
      return false;
  }
}

void Cover::makeWindow() {
  window_ = xcb_generate_id(c_);
  const uint32_t values[] = {black_, 1, kWindowEvents};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, static_cast<uint16_t>(width_),
                    static_cast<uint16_t>(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const char title[] = "ovguard cover";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                      title);
  keyboard_ = pointer_ = false;
  xcb_flush(c_);
}

std::vector<unsigned> Cover::windows() const {
  std::vector<unsigned> out;
  if (c_ && window_) out.push_back(window_);
  if (c_ && overlayPartId_) out.push_back(overlayPartId_);
  return out;
}

bool Cover::setMode(CoverMode mode, bool waitForGrabs) {
  const bool change = mode != mode_;
  mode_ = mode;
  if (!c_ && mode == CoverMode::Hidden) return true;
  if (!prepare()) return false;
  if (change && mode == CoverMode::Covering) raise();
  if (change || mode != CoverMode::Hidden) apply();
  // Going up over the display is done when this returns: the X server has
  // mapped and raised the window and, unless another program keeps them,
  // the cover holds both grabs (only on this change).
  if (change && mode == CoverMode::Covering) {
    if (waitForGrabs)
      grabWithin(kServerWaitMs);
    else
      syncWithin(kServerWaitMs);
  }
  return true;
}

// Waits for the X server's answer to a request sent after everything asked
// so far: then the server has done all of it.
void Cover::syncWithin(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  const unsigned asked = xcb_get_input_focus(c_).sequence;
  xcb_flush(c_);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c_, asked, &reply, &error)) {
      free(reply);
      free(error);
      return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(c_)) {
      xcb_discard_reply(c_, asked);
      return;
    }
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

bool Cover::takeGrabs() {
  if (!c_ || !grabbing()) return false;
  return grabbed() || grabWithin(kServerWaitMs);
}

// A client that just died holds its grabs until the X server has seen its
// connection close, a moment after the service heard of its end: a refused
// grab is asked again at once, so that the input is free for no longer than
// one answer, and then every kRefusedRetryUs: a stopped client keeps its
// grabs, and asking without a pause would flood the X server (this thread
// runs ahead of it). Gives up after ms (a program of the customer's may
// hold them).
bool Cover::grabWithin(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (int refusals = 0;;) {
    grab();
    readGrabAnswers();
    if (grabbed()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(c_) || !grabbing()) return false;
    if (!keyboardAsked_ && !pointerAsked_) {
      if (refusals++ > 0) std::this_thread::sleep_for(std::chrono::microseconds(kRefusedRetryUs));
      continue;
    }
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

void Cover::freeRetained() {
  if (!c_) return;
  xcb_kill_client(c_, XCB_KILL_ALL_TEMPORARY);
  xcb_flush(c_);
}

// Puts the window in the wanted mode again; safe to repeat. A backdrop
// lets go of nothing itself: an ungrab here and a grab by the lock later
// would leave the keyboard and the pointer free in between, for any
// program to take. The lock takes them from it in one step.
void Cover::apply() {
  if (mode_ == CoverMode::Hidden) {
    if (keyboard_ || keyboardAsked_) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    if (pointer_ || pointerAsked_) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    keyboard_ = pointer_ = false;
    // A grab asked before the ungrab is answered later; its answer is ignored.
    keyboardAsked_.reset();
    pointerAsked_.reset();
    xcb_unmap_window(c_, window_);
    placeOverlayPart();
  } else {
    // The grabs first: the overlay part costs the X server more.
    xcb_map_window(c_, window_);
    if (mode_ == CoverMode::Covering) raise();
    grab();
    placeOverlayPart();
  }
  xcb_flush(c_);
}

void Cover::raise() {
  const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
}

void Cover::fitRoot() {
  const uint32_t geometry[] = {0, 0, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)};
  const uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
  xcb_configure_window(c_, window_, mask, geometry);
  if (overlayPart_) xcb_configure_window(c_, overlayPart_, mask, geometry);
}

void Cover::grab() {
  if (!c_ || !grabbing()) return;
  if (!keyboard_ && !keyboardAsked_)
    keyboardAsked_ =
        xcb_grab_keyboard(c_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC).sequence;
  if (!pointer_ && !pointerAsked_)
    pointerAsked_ = xcb_grab_pointer(c_, 0, window_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, window_, XCB_NONE,
                                     XCB_CURRENT_TIME)
                        .sequence;
  xcb_flush(c_);
}

void Cover::readGrabAnswers() {
  auto read = [this](std::optional<unsigned>& asked, bool& held) {
    if (!asked) return;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(c_, *asked, &reply, &error)) return;
    // Both grab replies start with the status byte after the response type.
    held = reply && static_cast<xcb_grab_keyboard_reply_t*>(reply)->status == XCB_GRAB_STATUS_SUCCESS;
    asked.reset();
    free(reply);
    free(error);
  };
  read(keyboardAsked_, keyboard_);
  read(pointerAsked_, pointer_);
}

void Cover::handle(const xcb_generic_event_t* e) {
  if (handleOverlay(e)) return;
  const bool wanted = mode_ != CoverMode::Hidden;
  switch (e->response_type & 0x7f) {
    case XCB_VISIBILITY_NOTIFY: {
      auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(e);
      if (v->window == window_ && mode_ == CoverMode::Covering && v->state != XCB_VISIBILITY_UNOBSCURED)
        raise();
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(e);
      if (u->window != window_ || !wanted) return;
      keyboard_ = pointer_ = false;  // an unviewable window loses its grabs
      return apply();
    }
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(e);
      if (r->window != window_ || r->parent == root_) return;
      xcb_reparent_window(c_, window_, root_, 0, 0);
      keyboard_ = pointer_ = false;
      if (wanted) apply();
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
      if (d->window != window_) return;
      makeWindow();
      if (wanted) apply();
      return;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
      if (c->window == root_) {
        width_ = c->width;
        height_ = c->height;
        fitRoot();
        if (mode_ == CoverMode::Covering) raise();
      } else if ((c->window == window_ || (overlayPart_ && c->window == overlayPart_)) && (c->x != 0 || c->y != 0 || c->width != width_ || c->height != height_)) {
        fitRoot();
      }
      return;
    }
    case XCB_FOCUS_OUT: {
      auto* f = reinterpret_cast<const xcb_focus_out_event_t*>(e);
      // The keyboard grab ended without our asking (its window went unviewable).
      if (f->event == window_ && f->mode == XCB_NOTIFY_MODE_UNGRAB && grabbing()) {
        keyboard_ = false;
        grab();
      }
      return;
    }
    default:
      return;
  }
}

void Cover::processEvents() {
  if (!c_) return;
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
    handle(e);
    free(e);
  }
  // A refused grab is asked again by the service's timer, never straight
  // from its answer: that would keep this thread and the X server busy.
  readGrabAnswers();
  xcb_flush(c_);
  if (xcb_connection_has_error(c_)) disconnect();
}

}  // namespace ov::guard
