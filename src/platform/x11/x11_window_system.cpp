/*
 * Gives one X connection a window API shaped like the Windows one: windows are xcb ids, sizes are
 * twips, and window procedures hang in chains per window for hook notifications. The constructor
 * connects, finds the screen, loads the EWMH atoms and checks for X-Resource 1.2; most methods ask
 * the window manager through EWMH when ewmhReady_ is set and otherwise use core requests alone.
 * Events are read by processPendingEvents, processQueuedEvents and waitForEvents, each passing
 * them to handle(), which reapplies remembered top-most wishes on map. sendClose reads events
 * early and parks them in held_, which those calls drain first so arrival order holds.
 */
#include "platform/x11/x11_window_system.h"

#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <xcb/res.h>

namespace ov::x11 {
namespace {

constexpr std::uint32_t kSourcePager = 2;  // EWMH source indication: "a pager or other tool"
// How long sendClose waits for the window to disappear before it returns anyway.
constexpr int kSendCloseWaitMs = 1000;

// Owns one malloc'd xcb reply and frees it when the scope ends; free of a null reply does nothing,
// and copying is deleted so no reply is freed twice.
template <typename T>
struct Freed {
  T* p;
  explicit Freed(T* ptr) : p(ptr) {}
  ~Freed() { std::free(p); }
  Freed(const Freed&) = delete;
  Freed& operator=(const Freed&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

}  // namespace

X11WindowSystem::X11WindowSystem(const char* display) {
  // A null display name means the DISPLAY environment variable; screenNumber_ receives the screen
  // it names.
  conn_ = xcb_connect(display, &screenNumber_);
  if (!conn_ || xcb_connection_has_error(conn_)) {
    // xcb returns an error connection object rather than null on failure, and it still has to be
    // released.
    if (conn_) xcb_disconnect(conn_);
    throw std::runtime_error("cannot connect to the X display");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
  for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
  screen_ = it.data;
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(conn_, &ewmh_);
  // False when any EWMH atom failed to load; every EWMH call below is then skipped.
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) == 1;
  // Client ids came with version 1.2 of the extension.
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(conn_, &xcb_res_id);
  if (res && res->present) {
    Freed<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(conn_, xcb_res_query_version(conn_, 1, 2), nullptr));
    // Example: a server reporting 1.1 leaves resReady_ false, 1.2 or 2.0 sets it.
    resReady_ = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }
}

X11WindowSystem::~X11WindowSystem() {
  // Frees events that sendClose parked and no processing call drained.
  for (auto* ev : held_) std::free(ev);
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  xcb_disconnect(conn_);
}

xcb_atom_t X11WindowSystem::atom(const char* name) {
  // only_if_exists is 0, so an unknown name is created on the server; every call costs a round
  // trip, and NONE comes back when the reply fails.
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  Freed<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn_, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<std::vector<std::uint8_t>> X11WindowSystem::property(Hwnd window, xcb_atom_t prop,
                                                                   xcb_atom_t type,
                                                                   std::uint8_t& format) {
  // The length is counted in 32-bit units, so up to 4 MiB is read; the property is not deleted.
  auto cookie = xcb_get_property(conn_, 0, window, prop, type, 0, 1 << 20);
  Freed<xcb_get_property_reply_t> reply(xcb_get_property_reply(conn_, cookie, nullptr));
  // NONE as the reply type means the property does not exist, giving nullopt; a property of
  // another type comes back with its own type and no data, giving an empty vector.
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  format = reply->format;
  auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.p));
  // The length is in bytes, whatever the format.
  int len = xcb_get_property_value_length(reply.p);
  return std::vector<std::uint8_t>(data, data + len);
}

bool X11WindowSystem::isWindow(Hwnd window) {
  // Existence is checked with a round trip: the server answers a missing window with an error,
  // which leaves the reply null.
  if (window == 0) return false;
  auto cookie = xcb_get_window_attributes(conn_, window);
  Freed<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(conn_, cookie, nullptr));
  return static_cast<bool>(reply);
}

bool X11WindowSystem::isViewable(Hwnd window) {
  auto cookie = xcb_get_window_attributes(conn_, window);
  Freed<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(conn_, cookie, nullptr));
  // Viewable means mapped with every ancestor mapped; a destroyed window also gives false.
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11WindowSystem::setTopMost(Hwnd window, bool topMost) {
  if (!isWindow(window) || !ewmhReady_) return false;
  // Remembered first so that handle() asks again each time the window is mapped.
  rememberTopMost(window, topMost);
  if (isViewable(window)) {
    // A mapped window's state belongs to the window manager: ask it.
    xcb_ewmh_request_change_wm_state(
        &ewmh_, screenNumber_, window, topMost ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
        ewmh_._NET_WM_STATE_ABOVE, XCB_ATOM_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // The window manager files a window that joins the top-most band below
    // those already there, and ignores a client's own raise: ask it, as a
    // pager would, to put the window at the top of its band.
    if (topMost) xcb_ewmh_request_restack_window(&ewmh_, screenNumber_, window, XCB_WINDOW_NONE, XCB_STACK_MODE_ABOVE);
  } else {
    // An unmapped one carries its wish in the property until it is mapped.
    std::uint8_t format = 0;
    // Keeps the other state atoms and drops ABOVE before adding it back, so it never appears
    // twice. Example: {MAXIMIZED_VERT, ABOVE} with topMost false becomes {MAXIMIZED_VERT}.
    std::vector<xcb_atom_t> states;
    if (auto data = property(window, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, format); data && format == 32)
      states.assign(reinterpret_cast<const xcb_atom_t*>(data->data()),
                    reinterpret_cast<const xcb_atom_t*>(data->data() + data->size()));
    std::erase(states, ewmh_._NET_WM_STATE_ABOVE);
    if (topMost) states.push_back(ewmh_._NET_WM_STATE_ABOVE);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, ewmh_._NET_WM_STATE, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
  }
  if (topMost) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    // Also raised by a core request, which takes effect when no window manager intercepts it.
    xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  }
  // Requests are only buffered until flushed; true means they were sent, not that the window
  // manager complied.
  flush();
  return true;
}

bool X11WindowSystem::setForegroundWindow(Hwnd window) {
  if (!isWindow(window)) return false;
  // Asked with the pager source indication rather than the application one; without EWMH only the
  // raise below is sent and focus does not change.
  if (ewmhReady_)
    xcb_ewmh_request_change_active_window(&ewmh_, screenNumber_, window,
                                          static_cast<xcb_ewmh_client_source_type_t>(kSourcePager),
                                          XCB_CURRENT_TIME, XCB_WINDOW_NONE);
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  flush();
  return true;
}

bool X11WindowSystem::showWindow(Hwnd window, bool show) {
  if (!isWindow(window)) return false;
  // True only says the request went out; under a window manager the mapping is carried out by it.
  if (show)
    xcb_map_window(conn_, window);
  else
    xcb_unmap_window(conn_, window);
  flush();
  return true;
}

bool X11WindowSystem::supportsDelete(Hwnd window) {
  // Two atom round trips plus a property read on each call.
  xcb_atom_t protocols = atom("WM_PROTOCOLS"), del = atom("WM_DELETE_WINDOW");
  std::uint8_t format = 0;
  auto data = property(window, protocols, XCB_ATOM_ATOM, format);
  if (!data || format != 32) return false;
  auto* atoms = reinterpret_cast<const xcb_atom_t*>(data->data());
  // The property bytes hold 32-bit atoms, four bytes each.
  for (std::size_t i = 0; i < data->size() / 4; ++i)
    if (atoms[i] == del) return true;
  return false;
}

bool X11WindowSystem::postClose(Hwnd window) {
  if (!isWindow(window)) return false;
  // A window listing WM_DELETE_WINDOW gets the protocol message itself; event mask 0 delivers it
  // to the client that created the window.
  if (supportsDelete(window)) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom("WM_PROTOCOLS");
    ev.data.data32[0] = atom("WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
  } else if (ewmhReady_) {
    // Otherwise the window manager is asked to close it; with neither path nothing is sent, yet
    // true is still returned.
    xcb_ewmh_request_close_window(&ewmh_, screenNumber_, window, XCB_CURRENT_TIME,
                                  XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
  }
  flush();
  return true;
}

bool X11WindowSystem::sendClose(Hwnd window) {
  if (!isWindow(window)) return false;
  // Watch the window so its destruction wakes us.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // Sets this connection's event mask on the window so that its destruction produces an event that
  // ends the poll below early.
  xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &mask);
  if (!postClose(window)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendCloseWaitMs);
  // Each pass checks existence by a round trip, then sleeps at most the time left. Example: a
  // window destroyed after 300 ms ends the wait after about 300 ms with true; one that stays
  // returns true at 1000 ms.
  while (isWindow(window)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                      std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;  // asked; the window's program decides
    pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left.count()));
    while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
      // The 0x7f mask drops the bit that marks events sent by a client. DestroyNotify served only
      // to wake the loop, so it is freed here; every other event is kept for the regular
      // processing.
      if ((ev->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
        std::free(ev);
        continue;
      }
      held_.push_back(ev);  // handled by the next processPendingEvents
    }
    // False only here and for a window that was already gone; a timeout still gives true.
    if (xcb_connection_has_error(conn_)) return false;
  }
  return true;
}

ProcessId X11WindowSystem::windowProcess(Hwnd window) {
  if (!resReady_ || window == 0) return 0;
  // Asked together: the window must still exist, or the id names nobody's window.
  auto exists = xcb_get_window_attributes(conn_, window);
  xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  auto ids = xcb_res_query_client_ids(conn_, 1, &spec);
  Freed<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(conn_, exists, nullptr));
  // Both requests are sent before either reply is awaited, so the check costs one round trip.
  Freed<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(conn_, ids, nullptr));
  if (!attributes || !reply) return 0;
  // Only clients on this machine have a process id (none over TCP).
  for (auto it = xcb_res_query_client_ids_ids_iterator(reply.p); it.rem; xcb_res_client_id_value_next(&it))
    if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
        xcb_res_client_id_value_value_length(it.data) >= 1)
      return *xcb_res_client_id_value_value(it.data);
  return 0;
}

std::string X11WindowSystem::className(Hwnd window) {
  if (window == 0) return {};
  std::uint8_t format = 0;
  auto data = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, format);
  if (!data || format != 8) return {};
  // "instance\0class\0": the class is the second string.
  std::string text(data->begin(), data->end());
  auto nul = text.find('\0');
  if (nul == std::string::npos) return {};
  // Example: "xterm\0XTerm\0" gives "XTerm"; data without any NUL gives an empty string, and
  // resize trims the trailing NUL.
  std::string cls = text.substr(nul + 1);
  if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  return cls;
}

std::string X11WindowSystem::title(Hwnd window) {
  std::uint8_t format = 0;
  // The UTF-8 _NET_WM_NAME is preferred; WM_NAME of any type is the fallback, copied as bytes with
  // no conversion.
  if (ewmhReady_)
    if (auto data = property(window, ewmh_._NET_WM_NAME, ewmh_.UTF8_STRING, format); data && format == 8)
      return std::string(data->begin(), data->end());
  if (auto data = property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, format); data && format == 8)
    return std::string(data->begin(), data->end());
  return {};
}

std::vector<Hwnd> X11WindowSystem::clientWindows() {
  std::vector<Hwnd> out;
  if (ewmhReady_) {
    xcb_ewmh_get_windows_reply_t list{};
    // The window manager's list is returned as it stands; without EWMH, or when the root has no
    // client list, the root's children are used instead.
    if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_), &list,
                                       nullptr)) {
      out.assign(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
      return out;
    }
  }
  // No window manager: the root's mapped children are the top-level windows.
  Freed<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(conn_, xcb_query_tree(conn_, screen_->root), nullptr));
  if (!tree) return out;
  xcb_window_t* kids = xcb_query_tree_children(tree.p);
  // Children come in stacking order from bottom to top; unmapped ones, such as hidden or helper
  // windows, are left out.
  for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i)
    if (isViewable(kids[i])) out.push_back(kids[i]);
  return out;
}

Hwnd X11WindowSystem::findWindow(std::string_view cls, std::string_view wanted) {
  // Both class and title must match exactly; the first match in clientWindows order wins, and 0
  // means none. Each candidate costs property round trips.
  for (Hwnd w : clientWindows())
    if (className(w) == cls && title(w) == wanted) return w;
  return 0;
}

Hwnd X11WindowSystem::findChildWindow(Hwnd parent, std::string_view cls) {
  if (parent == 0) return 0;
  Freed<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn_, xcb_query_tree(conn_, parent), nullptr));
  if (!tree) return 0;
  xcb_window_t* kids = xcb_query_tree_children(tree.p);
  // Only direct children are searched, from the bottom of the stacking order, and only the class
  // is compared.
  for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i)
    if (className(kids[i]) == cls) return kids[i];
  return 0;
}

// Whole dots per inch from the screen's physical size; 96 when it is unknown.
float X11WindowSystem::dpiX() {
  if (screen_->width_in_millimeters == 0) return 96;
  // Example: 1920 pixels over 508 mm gives 1920 * 25.4 / 508 = 96.
  return std::round(screen_->width_in_pixels * 25.4f / screen_->width_in_millimeters);
}

float X11WindowSystem::dpiY() {
  if (screen_->height_in_millimeters == 0) return 96;
  return std::round(screen_->height_in_pixels * 25.4f / screen_->height_in_millimeters);
}

// An inch is 1440 twips, so 96 dpi gives 15 twips per pixel and a 1920-pixel-wide screen 28800
// twips.
float X11WindowSystem::twipsPerPixelX() { return 1440.0f / dpiX(); }
float X11WindowSystem::twipsPerPixelY() { return 1440.0f / dpiY(); }
float X11WindowSystem::screenWidth() { return screen_->width_in_pixels * twipsPerPixelX(); }
float X11WindowSystem::screenHeight() { return screen_->height_in_pixels * twipsPerPixelY(); }

RectTwips X11WindowSystem::workArea() {
  float tx = twipsPerPixelX(), ty = twipsPerPixelY();
  RectTwips full{0, 0, screenWidth(), screenHeight()};
  if (!ewmhReady_) return full;
  // The current desktop picks the work-area entry; without an answer desktop 0 is used.
  std::uint32_t desktop = 0;
  if (!xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_),
                                          &desktop, nullptr))
    desktop = 0;
  xcb_ewmh_get_workarea_reply_t areas{};
  // Without EWMH or _NET_WORKAREA the whole screen is returned.
  if (!xcb_ewmh_get_workarea_reply(&ewmh_, xcb_ewmh_get_workarea(&ewmh_, screenNumber_), &areas, nullptr))
    return full;
  RectTwips r = full;
  if (areas.workarea_len > 0) {
    // An index past the list falls back to entry 0. Example: a work area starting 32 pixels down
    // at 15 twips per pixel starts 480 twips down.
    const xcb_ewmh_geometry_t& g = areas.workarea[desktop < areas.workarea_len ? desktop : 0];
    r = RectTwips{g.x * tx, g.y * ty, g.width * tx, g.height * ty};
  }
  xcb_ewmh_get_workarea_reply_wipe(&areas);
  return r;
}

std::uintptr_t X11WindowSystem::subclass(Hwnd window, WindowProc proc) {
  // Each call gets a new token, even for the same procedure; procedures are kept in the order they
  // were added.
  std::uintptr_t token = nextToken_++;
  subclasses_[window].emplace_back(token, std::move(proc));
  return token;
}

void X11WindowSystem::unsubclass(Hwnd window, std::uintptr_t token) {
  auto it = subclasses_.find(window);
  if (it == subclasses_.end()) return;
  // An unknown window or token is ignored; the window's entry goes once its chain is empty.
  std::erase_if(it->second, [token](const auto& entry) { return entry.first == token; });
  if (it->second.empty()) subclasses_.erase(it);
}

void X11WindowSystem::dispatchHookNotification(Hwnd window, std::uint32_t message, Hwnd wParam) {
  auto it = subclasses_.find(window);
  if (it == subclasses_.end()) return;
  // Procedures run oldest first; one removed during the loop still gets this notification, one
  // added during it does not.
  auto chain = it->second;  // a procedure may unsubclass itself
  for (auto& entry : chain) entry.second(message, wParam);
}

void X11WindowSystem::rememberTopMost(Hwnd window, bool topMost) {
  // Watch the window's mapping on this connection: a window manager forgets
  // a window's state when it is unmapped, and the window's own toolkit writes
  // the state afresh (keeping what it finds) when it maps it again. Either
  // wish, on or off, is asked for again on every map.
  if (!topMostWish_.count(window)) selectEvents(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  topMostWish_[window] = topMost;
}

void X11WindowSystem::selectEvents(xcb_window_t window, std::uint32_t mask) {
  Freed<xcb_get_window_attributes_reply_t> now(
      xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr));
  // ORs in this connection's current mask for the window so earlier selections survive; if the
  // window is gone the reply is null and only the new mask is sent.
  if (now) mask |= now->your_event_mask;
  xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &mask);
}

void X11WindowSystem::handle(xcb_generic_event_t* ev) {
  const std::uint8_t type = ev->response_type & 0x7f;
  // The listener sees every event, including the ones acted on below.
  if (listener_) listener_(ev);
  if (type == XCB_MAP_NOTIFY) {
    auto* map = reinterpret_cast<xcb_map_notify_event_t*>(ev);
    auto wish = topMostWish_.find(map->window);
    // MapNotify arrives through the structure events selected in rememberTopMost; setTopMost is
    // called again with the stored wish, on or off.
    if (wish != topMostWish_.end()) setTopMost(map->window, wish->second);
    return;
  }
  // A destroyed window's wish is dropped so the map does not keep ids that may be reused.
  if (type == XCB_DESTROY_NOTIFY) topMostWish_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window);
}

void X11WindowSystem::processPendingEvents() {
  // Parked events go first because they arrived before anything still unread.
  while (!held_.empty()) {
    xcb_generic_event_t* ev = held_.front();
    held_.pop_front();
    handle(ev);
    std::free(ev);
  }
  while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
    handle(ev);
    std::free(ev);
  }
}

void X11WindowSystem::processQueuedEvents() {
  while (!held_.empty()) {
    xcb_generic_event_t* ev = held_.front();
    held_.pop_front();
    handle(ev);
    std::free(ev);
  }
  // Unlike processPendingEvents this never reads the socket; it takes only events xcb has already
  // buffered.
  while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(conn_)) {
    handle(ev);
    std::free(ev);
  }
}

void X11WindowSystem::waitForEvents(int ms) {
  // Flushed first so buffered requests reach the server before the wait.
  xcb_flush(conn_);
  // Parked events skip the wait so they are not delayed; ms follows poll, so -1 waits without
  // limit and 0 does not wait.
  if (held_.empty()) {
    pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
    poll(&pfd, 1, ms);
  }
  processPendingEvents();
}

Hwnd X11WindowSystem::createMessageWindow() {
  xcb_window_t w = xcb_generate_id(conn_);
  // A 1x1 input-only child of the root that is never mapped; a client message sent to it with
  // event mask 0 reaches this connection as its creator.
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, screen_->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  flush();
  return w;
}

// For callers that poll this connection in their own loop.
int X11WindowSystem::fileDescriptor() const { return xcb_get_file_descriptor(conn_); }

std::vector<Hwnd> X11WindowSystem::desktopWindows() {
  std::vector<Hwnd> out;
  if (!ewmhReady_) return out;
  for (Hwnd w : clientWindows()) {
    xcb_ewmh_get_atoms_reply_t types{};
    // A window without a readable window-type property is skipped; each window costs a round trip,
    // and without EWMH the result is empty.
    if (!xcb_ewmh_get_wm_window_type_reply(&ewmh_, xcb_ewmh_get_wm_window_type(&ewmh_, w), &types, nullptr))
      continue;
    for (std::uint32_t i = 0; i < types.atoms_len; ++i)
      if (types.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP) {
        out.push_back(w);
        break;
      }
    xcb_ewmh_get_atoms_reply_wipe(&types);
  }
  return out;
}

}  // namespace ov::x11
