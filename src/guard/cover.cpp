#include "guard/cover.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace ov::guard {

Cover::Cover(std::string display, std::optional<XCookie> cookie)
    : display_(std::move(display)), cookie_(std::move(cookie)) {}

Cover::~Cover() { disconnect(); }

void Cover::disconnect() {
  if (c_) xcb_disconnect(c_);
  c_ = nullptr;
  window_ = 0;
  shown_ = keyboard_ = pointer_ = false;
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
  window_ = xcb_generate_id(c_);
  const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_VISIBILITY_CHANGE};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const char title[] = "ovguard cover";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1,
                      title);
  xcb_flush(c_);
  return true;
}

bool Cover::show() {
  if (!prepare()) return false;
  const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
  xcb_map_window(c_, window_);
  xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
  shown_ = true;
  grab();
  return true;
}

bool Cover::grab() {
  if (!shown_ || !c_) return false;
  if (!keyboard_) {
    auto cookie = xcb_grab_keyboard(c_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    auto* reply = xcb_grab_keyboard_reply(c_, cookie, nullptr);
    keyboard_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
  }
  if (!pointer_) {
    auto cookie = xcb_grab_pointer(c_, 0, window_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, window_, XCB_NONE,
                                   XCB_CURRENT_TIME);
    auto* reply = xcb_grab_pointer_reply(c_, cookie, nullptr);
    pointer_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    free(reply);
  }
  return grabbed();
}

void Cover::hide() {
  if (!c_) return;
  if (keyboard_) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  if (pointer_) xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  xcb_unmap_window(c_, window_);
  xcb_flush(c_);
  shown_ = keyboard_ = pointer_ = false;
}

void Cover::processEvents() {
  if (!c_) return;
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
    if ((e->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY && shown_) {
      auto* v = reinterpret_cast<xcb_visibility_notify_event_t*>(e);
      if (v->state != XCB_VISIBILITY_UNOBSCURED) {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
      }
    }
    free(e);
  }
  xcb_flush(c_);
  if (xcb_connection_has_error(c_)) disconnect();
}

}  // namespace ov::guard
