#include "platform/linux/screen_lock.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ov {
namespace {

// While the grab is refused (another program, a menu of the window manager
// holds one for a moment) it is asked for again this often; once held it is
// asserted again now and then, in case the program's own toolkit let it go.
constexpr int kGrabRetryMs = 10;
constexpr int kGrabKeepMs = 1000;
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr auto kSourcePager = static_cast<xcb_ewmh_client_source_type_t>(2);

template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* p) {
  return {p, &std::free};
}

}  // namespace

ScreenLock::ScreenLock(x11::X11WindowSystem& x11, Log& log)
    : x11_(x11), log_(log), watch_(x11.connection()), input_(x11.connection()) {
  if (auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    input_ = native->connection();
  root_ = xcb_setup_roots_iterator(xcb_get_setup(watch_)).data->root;
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(watch_, &ewmh_);
  ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) == 1;
  readDesktop();
  enforceTimer_.setSingleShot(true);
  enforceTimer_.setInterval(0);
  QObject::connect(&enforceTimer_, &QTimer::timeout, this, [this] { enforce(); });
  QObject::connect(&grabRetry_, &QTimer::timeout, this, [this] {
    if (engaged_) grab();
  });
  x11_.setEventListener([this](const xcb_generic_event_t* e) { handle(e); });
}

ScreenLock::~ScreenLock() {
  x11_.setEventListener(nullptr);
  if (engaged_) release();
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
}

void ScreenLock::engage(QWidget* window) {
  window_ = window;
  lock_ = static_cast<xcb_window_t>(window->winId());
  xcb_flush(input_);  // the window exists on the server before this connection asks about it
  engaged_ = true;
  grabbed_ = false;
  x11_.selectEvents(root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_PROPERTY_CHANGE);
  x11_.selectEvents(lock_, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE);
  readDesktop();
  markEverywhere();
  enforce();
}

void ScreenLock::release() {
  if (!engaged_) return;
  engaged_ = false;
  enforceTimer_.stop();
  grabRetry_.stop();
  ungrab();
  if (ewmhReady_ && viewable(lock_)) {
    xcb_ewmh_request_change_wm_state(&ewmh_, 0, lock_, XCB_EWMH_WM_STATE_REMOVE, ewmh_._NET_WM_STATE_STICKY,
                                     ewmh_._NET_WM_STATE_SKIP_TASKBAR, kSourcePager);
    std::uint32_t current = 0;
    if (xcb_ewmh_get_current_desktop_reply(&ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, 0), &current, nullptr))
      xcb_ewmh_request_change_wm_desktop(&ewmh_, 0, lock_, current, kSourcePager);
  }
  xcb_flush(watch_);
}

void ScreenLock::handle(const xcb_generic_event_t* event) {
  if (!engaged_) return;
  switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->window == root_) readDesktop();  // the screen's size changed (RandR)
      enforceSoon();
      break;
    }
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == lock_) {
        x11_.selectEvents(lock_, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE);
        markEverywhere();
      }
      enforceSoon();
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == lock_) grabbed_ = false;
      enforceSoon();
      break;
    case XCB_REPARENT_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_VISIBILITY_NOTIFY:
      enforceSoon();
      break;
    case XCB_PROPERTY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (ewmhReady_ && e->window == root_ && e->atom == ewmh_._NET_ACTIVE_WINDOW) enforceSoon();
      break;
    }
    default:
      break;
  }
}

bool ScreenLock::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  (void)result;
  if (!engaged_ || eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      if (reinterpret_cast<xcb_focus_in_event_t*>(event)->mode == XCB_NOTIFY_MODE_UNGRAB) grabbed_ = false;
      enforceSoon();
      break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      if (reinterpret_cast<xcb_enter_notify_event_t*>(event)->mode == XCB_NOTIFY_MODE_UNGRAB) {
        grabbed_ = false;
        enforceSoon();
      }
      break;
    default:
      break;
  }
  return false;
}

void ScreenLock::enforceSoon() {
  if (!enforceTimer_.isActive()) enforceTimer_.start();
}

// Puts everything back that is not as the lock wants it; does nothing when
// all is well, so the events its own requests cause end the round.
void ScreenLock::enforce() {
  if (!engaged_ || !window_) return;
  if (!viewable(lock_)) {
    // Unmapped by someone else (the toolkit still shows it): map it again.
    // Its map event brings the rest.
    if (window_->isVisible()) {
      log_.write("lock", "the lock window was unmapped; mapping it again");
      xcb_map_window(watch_, lock_);
      xcb_flush(watch_);
    }
    return;
  }
  fit();
  restack();
  keepFocus();
  if (!grabbed_) grab();
  xcb_flush(watch_);
}

void ScreenLock::grab() {
  if (!engaged_ || !viewable(lock_)) {
    grabRetry_.start(kGrabRetryMs);
    return;
  }
  // Owner events on: what happens in the program's own windows reaches them
  // as usual; everything else comes to the lock window.
  const std::uint16_t pointerEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW;
  auto kc = xcb_grab_keyboard(input_, 1, lock_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  auto pc = xcb_grab_pointer(input_, 1, lock_, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME);
  auto k = owned(xcb_grab_keyboard_reply(input_, kc, nullptr));
  auto p = owned(xcb_grab_pointer_reply(input_, pc, nullptr));
  const bool held = k && k->status == XCB_GRAB_STATUS_SUCCESS && p && p->status == XCB_GRAB_STATUS_SUCCESS;
  if (held != grabbed_ && !held)
    log_.write("lock", "keyboard or pointer grab refused (keyboard " + std::to_string(k ? k->status : -1) +
                           ", pointer " + std::to_string(p ? p->status : -1) + "); trying again");
  grabbed_ = held;
  grabRetry_.start(held ? kGrabKeepMs : kGrabRetryMs);
}

void ScreenLock::ungrab() {
  xcb_ungrab_keyboard(input_, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(input_, XCB_CURRENT_TIME);
  xcb_flush(input_);
  grabbed_ = false;
}

void ScreenLock::readDesktop() {
  auto g = owned(xcb_get_geometry_reply(watch_, xcb_get_geometry(watch_, root_), nullptr));
  if (!g) return;
  const QRect now(0, 0, g->width, g->height);
  if (now == desktop_) return;
  const bool first = desktop_.isNull();
  desktop_ = now;
  if (!first && engaged_) desktopChanged();
}

// The lock window spans the root window: every monitor lies within it.
void ScreenLock::fit() {
  auto g = owned(xcb_get_geometry_reply(watch_, xcb_get_geometry(watch_, lock_), nullptr));
  auto t = owned(xcb_translate_coordinates_reply(watch_, xcb_translate_coordinates(watch_, lock_, root_, 0, 0),
                                                 nullptr));
  if (!g || !t) return;
  if (QRect(t->dst_x, t->dst_y, g->width, g->height) == desktop_) return;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(desktop_.x()), static_cast<std::uint32_t>(desktop_.y()),
                                  static_cast<std::uint32_t>(desktop_.width()),
                                  static_cast<std::uint32_t>(desktop_.height())};
  xcb_configure_window(watch_, lock_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

// No other program's window may show above the lock; the program's own
// (its dialogs) may, and stay there.
void ScreenLock::restack() {
  auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, root_), nullptr));
  if (!tree) return;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  const xcb_window_t lockTop = topLevel(lock_);
  std::vector<std::pair<xcb_window_t, xcb_window_t>> own;  // top-level, client
  for (xcb_window_t w : ownWindows()) own.emplace_back(topLevel(w), w);
  auto isOwn = [&](xcb_window_t top) {
    return std::any_of(own.begin(), own.end(), [&](const auto& o) { return o.first == top; });
  };
  const int lockAt = static_cast<int>(std::find(kids, kids + count, lockTop) - kids);
  if (lockAt >= count) return;
  bool covered = false;
  std::vector<xcb_window_t> ownAbove;  // bottom first
  for (int i = lockAt + 1; i < count; ++i) {
    if (isOwn(kids[i])) {
      for (const auto& o : own)
        if (o.first == kids[i] && o.second != lock_) ownAbove.push_back(o.second);
      continue;
    }
    if (covered) continue;
    auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, kids[i]), nullptr));
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class == XCB_WINDOW_CLASS_INPUT_ONLY) continue;
    auto g = owned(xcb_get_geometry_reply(watch_, xcb_get_geometry(watch_, kids[i]), nullptr));
    if (g && QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width).intersects(desktop_))
      covered = true;
  }
  if (!covered) return;
  raise(lock_);
  for (xcb_window_t w : ownAbove) raise(w);
}

void ScreenLock::keepFocus() {
  auto focus = owned(xcb_get_input_focus_reply(watch_, xcb_get_input_focus(watch_), nullptr));
  if (!focus) return;
  const std::vector<xcb_window_t> own = ownWindows();
  if (focus->focus != XCB_NONE && focus->focus != root_ && focus->focus != xcb_window_t{XCB_INPUT_FOCUS_POINTER_ROOT}) {
    const xcb_window_t top = topLevel(focus->focus);
    for (xcb_window_t w : own)
      if (w == focus->focus || topLevel(w) == top) return;
  }
  // To the program's highest window: a dialog above the lock keeps it.
  xcb_window_t target = lock_;
  auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, root_), nullptr));
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    int best = -1;
    for (xcb_window_t w : own) {
      const int at = static_cast<int>(std::find(kids, kids + xcb_query_tree_children_length(tree.get()), topLevel(w)) - kids);
      if (at > best && at < xcb_query_tree_children_length(tree.get())) best = at, target = w;
    }
  }
  xcb_set_input_focus(watch_, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
  if (ewmhReady_) xcb_ewmh_request_change_active_window(&ewmh_, 0, target, kSourcePager, XCB_CURRENT_TIME, XCB_NONE);
}

// On every workspace, and not in a task bar or pager.
void ScreenLock::markEverywhere() {
  if (!ewmhReady_) return;
  if (viewable(lock_)) {
    xcb_ewmh_request_change_wm_state(&ewmh_, 0, lock_, XCB_EWMH_WM_STATE_ADD, ewmh_._NET_WM_STATE_STICKY,
                                     ewmh_._NET_WM_STATE_SKIP_TASKBAR, kSourcePager);
    xcb_ewmh_request_change_wm_desktop(&ewmh_, 0, lock_, kAllDesktops, kSourcePager);
  } else {
    xcb_ewmh_set_wm_desktop(&ewmh_, lock_, kAllDesktops);
  }
  xcb_flush(watch_);
}

bool ScreenLock::viewable(xcb_window_t w) {
  if (w == 0) return false;
  auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, w), nullptr));
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window's ancestor that is a child of the root: the window manager's
// frame, or the window itself.
xcb_window_t ScreenLock::topLevel(xcb_window_t w) {
  for (int depth = 0; depth < 16 && w != 0; ++depth) {
    auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, w), nullptr));
    if (!tree || tree->parent == root_ || tree->parent == XCB_NONE) return w;
    w = tree->parent;
  }
  return w;
}

std::vector<xcb_window_t> ScreenLock::ownWindows() {
  std::vector<xcb_window_t> out;
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->isTopLevel() && w->isVisible() && w->handle()) {
      const auto id = static_cast<xcb_window_t>(w->winId());
      if (viewable(id)) out.push_back(id);
    }
  if (std::find(out.begin(), out.end(), lock_) == out.end()) out.push_back(lock_);
  return out;
}

// As a pager asks the window manager, and directly for a window that none manages.
void ScreenLock::raise(xcb_window_t w) {
  if (ewmhReady_) xcb_ewmh_request_restack_window(&ewmh_, 0, w, XCB_NONE, XCB_STACK_MODE_ABOVE);
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(watch_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

}  // namespace ov
