#include "platform/x11/hook/desktop_watch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ports/window_system.h"

namespace ov::x11 {
namespace {

// The 32-bit values of a root property; empty when it is missing.
std::vector<std::uint32_t> rootValues(xcb_connection_t* c, xcb_window_t root, xcb_atom_t prop,
                                      bool* present = nullptr) {
  std::vector<std::uint32_t> out;
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                                       nullptr);
  if (present) *present = reply && reply->type != XCB_ATOM_NONE;
  if (reply && reply->format == 32) {
    auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    out.assign(v, v + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return out;
}

}  // namespace

DesktopWatch::DesktopWatch(xcb_connection_t* conn, xcb_window_t root, Sink sink)
    : conn_(conn), root_(root), sink_(std::move(sink)) {
  clientList_ = intern("_NET_CLIENT_LIST");
  activeWindow_ = intern("_NET_ACTIVE_WINDOW");
}

xcb_atom_t DesktopWatch::intern(const char* name) {
  auto* r = xcb_intern_atom_reply(
      conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

void DesktopWatch::start() {
  if (active_) return;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
  known_.clear();
  refreshClients(false);
  auto active = rootValues(conn_, root_, activeWindow_);
  lastActive_ = active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active[0];
  active_ = true;
  xcb_flush(conn_);
}

void DesktopWatch::stop() {
  if (!active_) return;
  const std::uint32_t none = 0;
  xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &none);
  for (xcb_window_t w : known_) xcb_change_window_attributes(conn_, w, XCB_CW_EVENT_MASK, &none);
  known_.clear();
  active_ = false;
  xcb_flush(conn_);
}

void DesktopWatch::adopt(xcb_window_t window, bool announceNew) {
  if (known_.count(window)) return;
  // Its own destruction is reported to us from now on. The window manager's
  // list may still name a window that is gone: such an id is not kept, or the
  // next window that gets it would never count as new.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_generic_error_t* error =
      xcb_request_check(conn_, xcb_change_window_attributes_checked(conn_, window, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    std::free(error);
    return;
  }
  known_.insert(window);
  if (announceNew) announce(kHookWindowCreated, window);
}

void DesktopWatch::refreshClients(bool announceNew) {
  bool present = false;
  auto clients = rootValues(conn_, root_, clientList_, &present);
  if (present) managed_ = true;
  // A window that leaves the list (hidden) stays known until it is destroyed,
  // so showing it again does not count as a new window.
  for (std::uint32_t w : clients) adopt(w, announceNew);
}

void DesktopWatch::checkActive() {
  auto active = rootValues(conn_, root_, activeWindow_);
  xcb_window_t w = active.empty() ? xcb_window_t{XCB_WINDOW_NONE} : active[0];
  if (w == lastActive_) return;
  lastActive_ = w;
  if (w == XCB_WINDOW_NONE) return;
  if (!known_.count(w)) refreshClients(true);  // created and activated at once
  announce(kHookWindowActivated, w);
}

void DesktopWatch::handle(const xcb_generic_event_t* ev) {
  if (!active_) return;
  switch (ev->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
      if (p->window != root_) break;
      if (p->atom == clientList_) refreshClients(true);
      if (p->atom == activeWindow_) checkActive();
      break;
    }
    case XCB_MAP_NOTIFY: {
      // Without a window manager the root's mapped children are the top-level windows.
      auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(ev);
      if (!managed_ && m->event == root_ && !m->override_redirect) adopt(m->window, true);
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
      if (known_.erase(d->window)) announce(kHookWindowDestroyed, d->window);
      if (d->window == lastActive_) lastActive_ = XCB_WINDOW_NONE;
      break;
    }
    default:
      break;
  }
  xcb_flush(conn_);
}

void DesktopWatch::announce(std::uint32_t message, xcb_window_t window) {
  for (xcb_window_t target : targets_)
    if (target != XCB_WINDOW_NONE) sink_(target, message, window);
}

}  // namespace ov::x11
