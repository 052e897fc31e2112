/*
 * Learns the Composite overlay window's id at construction, then holds it and lets it go on
 * request. hold() clears the overlay's input shape after saving the old one, and letGo() puts that
 * shape back before releasing. held_ makes each hold match one release. When the extension,
 * version 0.3 or the overlay is missing, id_ stays XCB_NONE and every call does nothing.
 */
#include "platform/linux/overlay_window.h"

#include <xcb/composite.h>

#include <cstdlib>
#include <memory>

namespace ov {
namespace {

// Wraps a reply that xcb allocated with malloc, so it is freed with std::free when the wrapper
// goes out of scope; a null reply gives an empty wrapper.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* p) {
  return {p, &std::free};
}

}  // namespace

// The id is learnt once by asking for the window and letting it go at once.
OverlayWindow::OverlayWindow(xcb_connection_t* connection, xcb_window_t root) : conn_(connection), root_(root) {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_composite_id);
  if (!ext || !ext->present) return;
  auto version = owned(xcb_composite_query_version_reply(conn_, xcb_composite_query_version(conn_, 0, 4), nullptr));
  // The overlay window needs at least 0.3; a server answering 0.2 leaves id_ at XCB_NONE.
  if (!version || (version->major_version == 0 && version->minor_version < 3)) return;
  auto overlay = owned(
      xcb_composite_get_overlay_window_reply(conn_, xcb_composite_get_overlay_window(conn_, root_), nullptr));
  if (!overlay) return;
  id_ = overlay->overlay_win;
  // Each get_overlay_window counts as a hold by this connection; releasing at once keeps the
  // constructor from holding it.
  xcb_composite_release_overlay_window(conn_, root_);
  const xcb_query_extension_reply_t* shape = xcb_get_extension_data(conn_, &xcb_shape_id);
  shapeSupported_ = shape && shape->present;
  xcb_flush(conn_);
}

bool OverlayWindow::inUse() {
  if (!supported() || held_) return false;
  // A window that does not exist gives a null attributes reply, so any reply means some program
  // holds the overlay.
  auto a = owned(xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, id_), nullptr));
  return a != nullptr;
}

void OverlayWindow::hold() {
  if (!supported() || held_) return;
  held_ = true;
  // The id is already known, so the reply is discarded; the request alone counts as this
  // connection's hold.
  xcb_discard_reply(conn_, xcb_composite_get_overlay_window(conn_, root_).sequence);
  // A compositing manager lets the pointer through its overlay with an empty
  // input shape, which would keep the pointer from the lock's windows too.
  inputShapeSaved_ = false;
  if (shapeSupported_) {
    auto r = owned(xcb_shape_get_rectangles_reply(
        conn_, xcb_shape_get_rectangles(conn_, id_, XCB_SHAPE_SK_INPUT), nullptr));
    // When the old shape cannot be read, nothing is saved, and letGo() leaves the input shape as
    // hold() set it.
    if (r) {
      const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
      inputShape_.assign(rects, rects + xcb_shape_get_rectangles_rectangles_length(r.get()));
      inputShapeSaved_ = true;
    }
    // Without a mask the input shape is unbounded, so the pointer reaches the whole overlay.
    xcb_shape_mask(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id_, 0, 0, XCB_NONE);
  }
  xcb_flush(conn_);
}

void OverlayWindow::letGo() {
  if (!held_) return;
  held_ = false;
  if (inputShapeSaved_)
    xcb_shape_rectangles(conn_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id_, 0, 0,
                         static_cast<std::uint32_t>(inputShape_.size()), inputShape_.data());
  xcb_composite_release_overlay_window(conn_, root_);
  xcb_flush(conn_);
}

}  // namespace ov
