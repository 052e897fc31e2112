/*
 * Wraps one xcb connection to the display named by DISPLAY so a test can inspect and drive the
 * screen the client draws on. The constructor leaves the connection null when DISPLAY is unset or
 * connecting fails, and ok() reports that, so callers check it before any member that sends a
 * request. Window queries read EWMH properties through atom() and cardinals(), and windowsOf()
 * matches _NET_WM_PID two levels below the root. Input goes through the XTest extension, each
 * request flushed at once. regionOf() then locates a colour in a screenshot.
 */
#pragma once
// The test's own view of the X display: the screen, the work area, client
// windows by process, screenshots, synthetic input and the close request a
// pager sends.
#include "../support/x_keys.h"
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace ov::qtapp {

class XDisplay {
 public:
  XDisplay() {
    if (!std::getenv("DISPLAY")) return;
    conn_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and that object must still be
    // disconnected before the pointer is dropped.
    if (xcb_connection_has_error(conn_)) {
      xcb_disconnect(conn_);
      conn_ = nullptr;
      return;
    }
    // Only the first screen of the setup is used.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  }
  ~XDisplay() {
    if (conn_) xcb_disconnect(conn_);
  }
  // Copies are refused because each copy would disconnect the same connection in its destructor.
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool ok() const { return conn_ != nullptr; }
  xcb_connection_t* connection() const { return conn_; }
  xcb_window_t root() const { return screen_->root; }
  QRect screen() const { return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels}; }

  // The desktop's work area as the window manager announces it.
  QRect workArea() {
    auto v = cardinals(root(), "_NET_WORKAREA");
    // _NET_WORKAREA holds x, y, width and height for each desktop; only the first four values are
    // read. With fewer than four, for example when no window manager publishes it, the whole
    // screen is returned.
    return v.size() >= 4 ? QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])) : screen();
  }

  // Managed top-level windows of a process.
  // The process's top-level windows: children of the root, or of a window
  // manager's frame (while locked the client's windows are the root's own).
  std::vector<xcb_window_t> windowsOf(qint64 pid) {
    std::vector<xcb_window_t> out;
    for (xcb_window_t top : children(root())) {
      std::vector<xcb_window_t> candidates{top};
      // Looking one level below each top-level window finds client windows that a reparenting
      // window manager put inside a frame; deeper windows are not searched.
      for (xcb_window_t inner : children(top)) candidates.push_back(inner);
      for (xcb_window_t w : candidates) {
        auto p = cardinals(w, "_NET_WM_PID");
        if (!p.empty() && p[0] == static_cast<std::uint32_t>(pid)) out.push_back(w);
      }
    }
    return out;
  }
  std::vector<xcb_window_t> children(xcb_window_t w) {
    auto* t = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, w), nullptr);
    std::vector<xcb_window_t> out;
    // A null reply, for example for a window already gone, gives an empty list.
    if (t) out.assign(xcb_query_tree_children(t), xcb_query_tree_children(t) + xcb_query_tree_children_length(t));
    std::free(t);
    return out;
  }
  std::string title(xcb_window_t w) {
    auto* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string s;
    if (r) s.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return s;
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr);
    // Viewable needs the window and all its ancestors mapped; an iconified window, an unmapped one
    // or a failed query gives false.
    bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return v;
  }

  QSize size(xcb_window_t w) {
    auto* r = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr);
    QSize s = r ? QSize(r->width, r->height) : QSize();
    std::free(r);
    return s;
  }

  // What a pager or `wmctrl -c` does: ask the window manager to close it.
  void requestClose(xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("_NET_CLOSE_WINDOW");
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 2;  // from a pager
    // Sent to the root with the substructure masks so that the window manager, which holds
    // SubstructureRedirect there, receives it.
    xcb_send_event(conn_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }

  // What a minimise button does: ask the window manager to iconify it.
  void requestMinimise(xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom("WM_CHANGE_STATE");
    // This is the ICCCM WM_CHANGE_STATE request, not an EWMH state change.
    ev.data.data32[0] = 3;  // IconicState
    xcb_send_event(conn_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(conn_);
  }

  QImage screenshot() {
    const QRect s = screen();
    auto* r = xcb_get_image_reply(conn_,
                                  xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0,
                                                static_cast<std::uint16_t>(s.width()),
                                                static_cast<std::uint16_t>(s.height()), ~0u),
                                  nullptr);
    if (!r) return {};
    QImage image(s.width(), s.height(), QImage::Format_RGB32);
    const std::size_t bytes = static_cast<std::size_t>(xcb_get_image_data_length(r));
    // The copy assumes the server's pixel rows match Format_RGB32: four bytes per pixel and no
    // padding. It is made only when the reply holds at least that many bytes.
    if (bytes >= static_cast<std::size_t>(image.sizeInBytes()))
      std::memcpy(image.bits(), xcb_get_image_data(r), static_cast<std::size_t>(image.sizeInBytes()));
    std::free(r);
    return image;
  }

  void click(int x, int y) {
    xcb_test_fake_input(conn_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root(), static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    // Detail 1 is the first mouse button; window NONE with zero coordinates presses it where the
    // preceding motion left the pointer.
    xcb_test_fake_input(conn_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_test_fake_input(conn_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(conn_);
  }

  xcb_keycode_t keycode(std::uint32_t keysym) { return testsupport::keycodeOf(conn_, keysym); }
  // Presses the keys in order and releases them in reverse.
  void pressCombo(const std::vector<std::uint32_t>& keysyms) {
    testsupport::pressKeys(conn_, keysyms);
    xcb_flush(conn_);
  }
  void focus(xcb_window_t w) {
    // With POINTER_ROOT as revert mode, focus returns to the pointer's root if w becomes
    // unviewable.
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    xcb_flush(conn_);
  }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    // only_if_exists is 0, so a missing name is created rather than returning NONE.
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* name) {
    auto* r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, w, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    std::vector<std::uint32_t> out;
    // Only format-32 properties are read; the byte length divided by 4 gives the value count, at
    // most 4096.
    if (r && r->format == 32) {
      auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

// The bounding box of the pixels within `tolerance` of `colour`; empty when none.
inline QRect regionOf(const QImage& image, QRgb colour, int tolerance = 12) {
  // Bounds start inverted so the first match sets them all; right staying -1 means no match. A
  // single match at (5, 7) gives QRect(5, 7, 1, 1).
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      // Each channel is compared separately and alpha is ignored: with tolerance 12, red 0x20
      // still matches 0x14.
      if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
          std::abs(qBlue(p) - qBlue(colour)) <= tolerance) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace ov::qtapp
