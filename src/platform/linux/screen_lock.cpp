#include "platform/linux/screen_lock.h"

#include <QByteArray>
#include <QDateTime>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ov {
namespace {

// The cover's colour, the same as the plain parts of the lock page's window.
constexpr std::uint16_t kRed = 0x2020, kGreen = 0x2424, kBlue = 0x2a2a;
// A foreign window found above the lock this often within a second is a
// fight that restacking does not win: the lock goes into the overlay.
constexpr std::size_t kClimbsForOverlay = 3;
constexpr auto kClimbWindow = std::chrono::seconds(1);

template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* p) {
  return {p, &std::free};
}

// Waits until the server has handled what this connection sent, so that
// another connection's next request sees it.
void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

// With OV_TRACE_FIRST_PAINT set, the moment the cover first stands mapped
// over the whole desktop goes to stderr, for the start-up benchmark.
void traceFirstCover() {
  static bool done = false;
  if (done) return;
  done = true;
  if (qEnvironmentVariableIsSet("OV_TRACE_FIRST_PAINT"))
    std::fprintf(stderr, "covered %lld\n", QDateTime::currentMSecsSinceEpoch());
}

// Qt's own connection, where the program's windows get their input.
xcb_connection_t* qtConnection(xcb_connection_t* fallback) {
  auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return native ? native->connection() : fallback;
}

// The cover's colour on this screen: the plain colour, else black.
std::uint32_t coverPixel(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto colour =
      owned(xcb_alloc_color_reply(c, xcb_alloc_color(c, screen->default_colormap, kRed, kGreen, kBlue), nullptr));
  return colour ? colour->pixel : screen->black_pixel;
}

// Nothing but a window of one colour, unmapped: an override-redirect child
// of the root, over `area`.
xcb_window_t createCover(xcb_connection_t* c, xcb_window_t root, const QRect& area, std::uint32_t pixel) {
  const xcb_window_t cover = xcb_generate_id(c);
  // Its focus changes too: another program took the keyboard from it.
  const std::uint32_t values[] = {pixel, 1,
                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_VISIBILITY_CHANGE |
                                      XCB_EVENT_MASK_FOCUS_CHANGE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, root, static_cast<std::int16_t>(area.x()),
                    static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(std::max(1, area.width())),
                    static_cast<std::uint16_t>(std::max(1, area.height())), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  // Named by its class only: it is no window of the program's to list or show.
  static const char kClass[] = "ovclient\0OvLockCover";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, cover, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
  return cover;
}

void raiseAbove(xcb_connection_t* c, xcb_window_t w, xcb_window_t sibling) {
  if (sibling == XCB_NONE) {
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  } else {
    const std::uint32_t values[] = {sibling, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
}

void moveResize(xcb_connection_t* c, xcb_window_t w, const QRect& r) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(r.x()), static_cast<std::uint32_t>(r.y()),
                                  static_cast<std::uint32_t>(r.width()), static_cast<std::uint32_t>(r.height())};
  xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
}

// Where the toolkit put its window, in the window system's pixels; null for
// a window that is not the toolkit's.
QRect toolkitGeometry(xcb_window_t w) {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (static_cast<xcb_window_t>(window->winId()) != w) continue;
    const QRect g = window->geometry();
    const qreal ratio = window->devicePixelRatio();
    return QRect(QPoint(qRound(g.x() * ratio), qRound(g.y() * ratio)),
                 QSize(qRound(g.width() * ratio), qRound(g.height() * ratio)));
  }
  return {};
}

}  // namespace

ScreenLock::ScreenLock(x11::X11WindowSystem& x11, Log& log, xcb_window_t cover)
    : x11_(x11),
      log_(log),
      watch_(x11.connection()),
      input_(qtConnection(x11.connection())),
      root_(xcb_setup_roots_iterator(xcb_get_setup(x11.connection())).data->root),
      overlay_(watch_, root_),
      grab_(input_, root_, log, [this] { return ownTops(); }) {
  pixel_ = coverPixel(watch_);
  readDesktop();
  if (cover != XCB_NONE)
    cover_ = cover;  // engaging fits it to the desktop and puts back whatever was done to it meanwhile
  else
    makeCover();
  enforceTimer_.setSingleShot(true);
  enforceTimer_.setInterval(0);
  QObject::connect(&enforceTimer_, &QTimer::timeout, this, [this] { enforce(); });
  grab_.onTaken([this] { enforceSoon(); });
  // Focus changes on the root: the keyboard went back to the root (or to
  // nobody), which the program's own windows never hear of.
  x11_.selectEvents(root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                               XCB_EVENT_MASK_FOCUS_CHANGE);
  x11_.setEventListener([this](const xcb_generic_event_t* e) { handle(e); });
  xcb_flush(watch_);
  if (qApp) qApp->installEventFilter(this);
}

ScreenLock::~ScreenLock() {
  x11_.setEventListener(nullptr);
  if (engaged_) release();
  xcb_destroy_window(watch_, cover_);
  xcb_flush(watch_);
}

// Made once at start-up, before any page, and again if another program
// destroys it: on the window system's connection, unmapped until the lock
// engages.
void ScreenLock::makeCover() {
  cover_ = createCover(watch_, root_, desktop_, pixel_);
  coverUp_ = false;
}

xcb_window_t ScreenLock::coverAtOnce(x11::X11WindowSystem& x11) {
  xcb_connection_t* c = x11.connection();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t cover =
      createCover(c, screen->root, QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), coverPixel(c));
  xcb_map_window(c, cover);
  sync(c);
  traceFirstCover();
  return cover;
}

void ScreenLock::engage(QWidget* page) {
  if (page) {
    page_ = page;
    page->winId();
    xcb_flush(input_);  // the window exists on the server before this connection touches it
  }
  if (!engaged_) {
    engaged_ = true;
    onTop_ = false;
    climbs_.clear();
    if (keepIfKilled_) xcb_set_close_down_mode(watch_, XCB_CLOSE_DOWN_RETAIN_TEMPORARY);
    if (overlayHeldByOthers()) enterOverlay("another program holds the overlay window");
    // The cover first, at once; the page and the rest follow.
    restoreCover();
    traceFirstCover();
    grab_.take(cover_);
  }
  enforce();
}

void ScreenLock::release() {
  if (!engaged_) return;
  engaged_ = false;
  enforceTimer_.stop();
  grab_.stop();
  giveBack();
  xcb_unmap_window(watch_, cover_);
  if (overlay_.held()) {
    xcb_reparent_window(watch_, cover_, root_, 0, 0);
    overlay_.letGo();
  }
  coverUp_ = false;
  onTop_ = false;
  xcb_set_close_down_mode(watch_, XCB_CLOSE_DOWN_DESTROY_ALL);
  xcb_flush(watch_);
  sessionTop_ = nullptr;  // the window manager has the windows back: the top one is given the keyboard
  enforceSoon();
}

void ScreenLock::beforeExit() {
  if (xcb_connection_has_error(watch_)) return;
  xcb_set_close_down_mode(watch_, XCB_CLOSE_DOWN_DESTROY_ALL);
  sync(watch_);
}

bool ScreenLock::holds() const {
  return engaged_ && coverUp_ && onTop_ && grab_.held() && !pageLost_ && !xcb_connection_has_error(watch_);
}

bool ScreenLock::waitingForGrabs() const {
  return engaged_ && coverUp_ && onTop_ && !grab_.held() && !pageLost_ && !xcb_connection_has_error(watch_);
}

void ScreenLock::takeGrabsFromGuard() {
  if (!waitingForGrabs()) return;  // the next report says why
  grab_.takeFromGuard();
  if (changed_) changed_();
}

void ScreenLock::handle(const xcb_generic_event_t* event) {
  // The screen's size (RandR) is followed while released too: the next
  // engage fits the cover to the screen as it is then.
  const bool rootChanged = (event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
                           reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == root_;
  if (rootChanged) readDesktop();
  if (!engaged_) return;
  const xcb_window_t overlay = overlay_.id();
  switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (overlay != XCB_NONE && e->window == overlay && !overlay_.held() && overlayHeldByOthers())
        enterOverlay("another program took the overlay window");
      break;
    }
    case XCB_MAP_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
      if (overlay != XCB_NONE && e->window == overlay && !overlay_.held() && overlayHeldByOthers())
        enterOverlay("another program mapped the overlay window");
      enforceSoon();
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
      if (e->window == cover_ || (e->window == overlay && overlay_.held())) {
        coverUp_ = false;
        log_.write("lock", "the lock's cover was unmapped; putting it back");
        enforce();
      } else {
        enforceSoon();
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->window == cover_ && e->parent != layer()) {
        coverUp_ = false;
        log_.write("lock", "the lock's cover was moved into another window; putting it back");
        enforce();
      } else {
        enforceSoon();
      }
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
      overlayMayBeFree(e);
      if (e->window == cover_) {
        enforce();  // makes it again
      } else if (e->window == overlay && overlay_.held()) {
        // Whatever stood inside went with it: the cover is made again; a
        // lost page of the program cannot be, and the lock no longer holds.
        log_.write("lock", "the overlay window was destroyed with the lock inside");
        overlay_.forget();
        if (page_ && adopted_.count(static_cast<xcb_window_t>(page_->winId()))) pageLost_ = true;
        adopted_.clear();
        makeCover();
        enterOverlay("the overlay window was destroyed");
        enforce();
      } else {
        if (page_ && e->window == static_cast<xcb_window_t>(page_->winId())) {
          log_.write("lock", "the lock page's window was destroyed by another program");
          pageLost_ = true;
        }
        adopted_.erase(e->window);
        enforceSoon();
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->event == layer() && adopted_.count(e->window))
        placeAsToolkit(e->window, QRect(e->x, e->y, e->width, e->height));
      // In the overlay the root's children stand below the lock whatever they do.
      if (overlay_.held() && e->event == root_ && e->window != root_) break;
      enforceSoon();
      break;
    }
    case XCB_CIRCULATE_NOTIFY:
    case XCB_VISIBILITY_NOTIFY:
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      enforceSoon();
      break;
    default:
      break;
  }
}

// A grab ends when its window stops being viewable, when the toolkit's own
// pop-up let go of the grab it took over, or when the program ungrabs: the
// focus and crossing events of such an end say so.
bool ScreenLock::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  (void)result;
  if (!engaged_ || eventType != QByteArrayLiteral("xcb_generic_event_t")) return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      if (reinterpret_cast<xcb_focus_in_event_t*>(event)->mode == XCB_NOTIFY_MODE_UNGRAB) grab_.lost();
      enforceSoon();
      break;
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
      if (reinterpret_cast<xcb_enter_notify_event_t*>(event)->mode == XCB_NOTIFY_MODE_UNGRAB) grab_.lost();
      break;
    default:
      break;
  }
  return false;
}

// The program's windows as they are shown and hidden: the order is put right
// (and the keyboard given to the top one) after each. A window shown while the
// lock is engaged never reaches the window manager: made override-redirect on
// the toolkit's own connection before the toolkit maps it (and before a
// dialog places itself), it is not framed, placed, focused or moved by anyone
// but the toolkit and the lock.
bool ScreenLock::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (!widget->isWindow() || !widget->testAttribute(Qt::WA_WState_Created)) return false;
  if (engaged_ && type == QEvent::Show) {
    const std::uint32_t on = 1;
    xcb_change_window_attributes(input_, static_cast<xcb_window_t>(widget->winId()), XCB_CW_OVERRIDE_REDIRECT, &on);
  }
  enforceSoon();
  return false;
}

void ScreenLock::enforceSoon() {
  if (!enforceTimer_.isActive()) enforceTimer_.start();
}

// Puts everything back that is not as the lock wants it; does nothing when
// all is well, so the events its own requests cause end the round.
void ScreenLock::enforce() {
  if (!engaged_) {
    followTopInSession();
    return;
  }
  if (xcb_connection_has_error(watch_)) return;
  restoreCover();
  adopt();
  restack();
  keepFocus();
  if (!grab_.held()) grab_.take(cover_);
  xcb_flush(watch_);
  if (changed_) changed_();
}

// The cover on its layer (the root, or the overlay), mapped, as large as the
// desktop; raised and grabbed again when anything had to be put back.
void ScreenLock::restoreCover() {
  auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, cover_), nullptr));
  if (!a) {
    log_.write("lock", "the lock's cover was destroyed; making it again");
    makeCover();
  }
  bool fixed = !a;
  if (parentOf(cover_) != layer()) {
    xcb_reparent_window(watch_, cover_, layer(), 0, 0);
    fixed = true;
  }
  if (!a || a->map_state == XCB_MAP_STATE_UNMAPPED) {
    xcb_map_window(watch_, cover_);
    fixed = true;
  }
  if (overlay_.held() && !viewable(overlay_.id())) {
    xcb_map_window(watch_, overlay_.id());
    fixed = true;
  }
  fitCover();
  if (fixed) {
    raiseAbove(watch_, cover_, XCB_NONE);
    sync(watch_);  // mapped before Qt's connection grabs for it
    grab_.lost();
  }
  coverUp_ = true;
}

void ScreenLock::fitCover() {
  auto g = owned(xcb_get_geometry_reply(watch_, xcb_get_geometry(watch_, cover_), nullptr));
  if (g && QRect(g->x, g->y, g->width, g->height) != desktop_) moveResize(watch_, cover_, desktop_);
}

// The program's own windows leave the window manager while the lock is
// engaged: override-redirect, children of the lock's layer (out of a frame,
// out of a window another program put them in).
// A window the toolkit shows is mapped again when anything unmapped it.
void ScreenLock::adopt() {
  const std::vector<xcb_window_t> shown = ownWindows();
  std::vector<xcb_window_t> own = shown;
  if (page_ && page_->testAttribute(Qt::WA_WState_Created)) own.push_back(static_cast<xcb_window_t>(page_->winId()));
  for (xcb_window_t w : own) {
    const xcb_window_t parent = parentOf(w);
    if (parent == XCB_NONE) continue;  // gone
    const bool wanted = std::find(shown.begin(), shown.end(), w) != shown.end();
    if (!adopted_.count(w) || parent != layer()) {
      const std::uint32_t on = 1;
      xcb_change_window_attributes(watch_, w, XCB_CW_OVERRIDE_REDIRECT, &on);
      if (parent != layer()) {
        auto at = owned(xcb_translate_coordinates_reply(watch_, xcb_translate_coordinates(watch_, w, root_, 0, 0), nullptr));
        xcb_reparent_window(watch_, w, layer(), at ? at->dst_x : 0, at ? at->dst_y : 0);
      }
      adopted_.insert(w);
      placeAsToolkit(w, std::nullopt);
    }
    if (wanted) {
      auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, w), nullptr));
      if (a && a->map_state == XCB_MAP_STATE_UNMAPPED) xcb_map_window(watch_, w);
    }
  }
}

// An adopted window stands where the toolkit put it. A move or resize the
// toolkit asked for before the adoption went to the window manager, which
// may have dropped it once the window left its hands (or placed the window's
// frame only later): the toolkit would then draw a dialog centred that is at
// 0,0. `now` is the window's geometry as an event told it; without it the
// geometry is set unasked.
void ScreenLock::placeAsToolkit(xcb_window_t w, std::optional<QRect> now) {
  const QRect wanted = toolkitGeometry(w);
  if (!wanted.isEmpty() && wanted != now) moveResize(watch_, w, wanted);
}

// Back to the window manager, as they were before the lock.
void ScreenLock::giveBack() {
  for (xcb_window_t w : adopted_) {
    auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, w), nullptr));
    if (!a) continue;
    const xcb_window_t parent = parentOf(w);
    const bool mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
    const std::uint32_t off = 0;
    if (mapped) xcb_unmap_window(watch_, w);
    xcb_change_window_attributes(watch_, w, XCB_CW_OVERRIDE_REDIRECT, &off);
    if (parent != root_) {
      auto at = owned(xcb_translate_coordinates_reply(watch_, xcb_translate_coordinates(watch_, w, root_, 0, 0), nullptr));
      xcb_reparent_window(watch_, w, root_, at ? at->dst_x : 0, at ? at->dst_y : 0);
    }
    if (mapped) xcb_map_window(watch_, w);  // the window manager takes it in
  }
  adopted_.clear();
}

// The cover above every other program's window, the own windows above it in
// their order. Nothing is sent when the order stands.
void ScreenLock::restack() {
  auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, layer()), nullptr));
  if (!tree) return;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  auto at = [&](xcb_window_t w) { return static_cast<int>(std::find(kids, kids + count, w) - kids); };
  const int coverAt = at(cover_);
  if (coverAt >= count) return;
  std::vector<xcb_window_t> wanted{cover_};
  for (xcb_window_t w : ownWindows()) {
    const xcb_window_t top = topLevel(w);
    if (at(top) < count && std::find(wanted.begin(), wanted.end(), top) == wanted.end()) wanted.push_back(top);
  }
  bool foreignAbove = false;
  for (int i = coverAt + 1; i < count && !foreignAbove; ++i) {
    if (std::find(wanted.begin(), wanted.end(), kids[i]) != wanted.end()) continue;
    auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, kids[i]), nullptr));
    foreignAbove = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
  }
  bool ordered = true;
  for (std::size_t i = 1; i < wanted.size(); ++i) ordered = ordered && at(wanted[i - 1]) < at(wanted[i]);
  onTop_ = !foreignAbove;
  if (!foreignAbove && ordered) return;
  if (foreignAbove) climbedOver();
  raiseAbove(watch_, cover_, XCB_NONE);
  for (std::size_t i = 1; i < wanted.size(); ++i) raiseAbove(watch_, wanted[i], wanted[i - 1]);
}

// Keyboard focus on the top own window that takes it (not a drop-down or a
// tool tip), else on the cover.
void ScreenLock::keepFocus() {
  xcb_window_t target = cover_;
  for (QWidget* w : ownWindowsBottomFirst())
    if (takesFocus(w)) target = static_cast<xcb_window_t>(w->winId());
  auto focus = owned(xcb_get_input_focus_reply(watch_, xcb_get_input_focus(watch_), nullptr));
  if (!focus) return;
  for (xcb_window_t w = focus->focus, depth = 0; w != XCB_NONE && w != root_ && depth < 16; ++depth) {
    if (w == target) return;
    w = parentOf(w);
  }
  xcb_set_input_focus(watch_, XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
}

// In a session the window manager stacks and focuses, and the customer's
// programs have their turn: the program asks for the keyboard only when its
// top window changed to one the customer must answer (a dialog shown, a box
// closed over its dialog), never for the session bar.
void ScreenLock::followTopInSession() {
  QWidget* top = nullptr;
  for (QWidget* w : ownWindowsBottomFirst())
    if (takesFocus(w)) top = w;
  if (top == sessionTop_) return;
  sessionTop_ = top;
  if (top && top != page_) top->activateWindow();
}

// Restacking does not win against a program that raises its window in a
// loop; the overlay does.
void ScreenLock::climbedOver() {
  const auto now = Clock::now();
  climbs_.push_back(now);
  while (!climbs_.empty() && now - climbs_.front() > kClimbWindow) climbs_.pop_front();
  if (climbs_.size() >= kClimbsForOverlay) enterOverlay("another program keeps raising a window above the lock");
}

void ScreenLock::guardWindows(std::vector<xcb_window_t> windows) {
  guardWindows_ = windows;
  guardKnown_ = true;
  grab_.guardWindows(std::move(windows));
  if (!overlayLeftToGuard_ || !engaged_ || overlay_.held()) return;
  overlayLeftToGuard_ = false;
  if (overlayHeldByOthers()) enterOverlay("another program holds the overlay window");
}

// Whether a program other than the service holds the overlay window. The
// service's covering cover has a part inside it, above every window of the
// root and so above this lock: that part is no reason to move. Once it goes,
// the overlay is looked at again (overlayMayBeFree): the service lets go of
// the overlay before it destroys its part, so a program that still holds
// the overlay then is another one. Also looked at again once the service
// names its windows (guardWindows).
bool ScreenLock::overlayHeldByOthers() {
  if (!overlay_.inUse()) return false;
  // Under the service, whose cover may stand in it, nothing is decided
  // before the service has named its windows: that comes next.
  if (underGuard_ && !guardKnown_) {
    overlayLeftToGuard_ = true;
    return false;
  }
  auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, overlay_.id()), nullptr));
  if (!tree) return false;  // gone meanwhile
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    if (std::find(guardWindows_.begin(), guardWindows_.end(), kids[i]) == guardWindows_.end()) continue;
    if (!overlayLeftToGuard_) log_.write("lock", "the guard service's cover stands in the overlay window; the lock stays where it is");
    overlayLeftToGuard_ = true;
    x11_.selectEvents(overlay_.id(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    return false;
  }
  return true;
}

void ScreenLock::overlayMayBeFree(const xcb_destroy_notify_event_t* e) {
  if (!overlayLeftToGuard_ || overlay_.held() || e->event != overlay_.id() || e->window == overlay_.id()) return;
  if (std::find(guardWindows_.begin(), guardWindows_.end(), e->window) == guardWindows_.end()) return;
  overlayLeftToGuard_ = false;
  if (overlayHeldByOthers()) enterOverlay("another program holds the overlay window");
}

// The cover and the own windows move into the overlay, above everything
// that any other program draws, until the lock is released.
void ScreenLock::enterOverlay(const std::string& why) {
  if (!overlay_.supported() || overlay_.held()) return;
  log_.write("lock", why + "; the lock moves into the overlay window");
  overlay_.hold();
  x11_.selectEvents(overlay_.id(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  xcb_reparent_window(watch_, cover_, overlay_.id(), 0, 0);
  for (xcb_window_t w : adopted_) {
    auto at = owned(xcb_translate_coordinates_reply(watch_, xcb_translate_coordinates(watch_, w, root_, 0, 0), nullptr));
    xcb_reparent_window(watch_, w, overlay_.id(), at ? at->dst_x : 0, at ? at->dst_y : 0);
  }
  onTop_ = false;
  sync(watch_);
  grab_.lost();  // the reparent unmapped the grab window for a moment
  enforceSoon();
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

// Not a drop-down or a tool tip: a window the keyboard is for.
bool ScreenLock::takesFocus(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && w->testAttribute(Qt::WA_WState_Created);
}

std::vector<xcb_window_t> ScreenLock::ownWindows() const {
  std::vector<xcb_window_t> out;
  for (QWidget* w : ownWindowsBottomFirst())
    if (w->testAttribute(Qt::WA_WState_Created)) out.push_back(static_cast<xcb_window_t>(w->winId()));
  return out;
}

std::vector<xcb_window_t> ScreenLock::ownTops() {
  std::vector<xcb_window_t> out{cover_};
  for (xcb_window_t w : ownWindows()) {
    out.push_back(w);
    out.push_back(topLevel(w));
  }
  return out;
}

xcb_window_t ScreenLock::parentOf(xcb_window_t w) {
  auto tree = owned(xcb_query_tree_reply(watch_, xcb_query_tree(watch_, w), nullptr));
  return tree ? tree->parent : xcb_window_t{XCB_NONE};
}

// The window's ancestor that is a child of the layer (or of the root): the
// window manager's frame, or the window itself.
xcb_window_t ScreenLock::topLevel(xcb_window_t w) {
  for (int depth = 0; depth < 16 && w != XCB_NONE; ++depth) {
    const xcb_window_t parent = parentOf(w);
    if (parent == XCB_NONE || parent == root_ || parent == layer()) return w;
    w = parent;
  }
  return w;
}

bool ScreenLock::viewable(xcb_window_t w) {
  auto a = owned(xcb_get_window_attributes_reply(watch_, xcb_get_window_attributes(watch_, w), nullptr));
  return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

}  // namespace ov
