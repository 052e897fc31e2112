#pragma once
// The Composite overlay window: above every child of the root, so what a
// compositing manager (or any program that asked for it) draws there shows
// above every ordinary window. While another program holds it, the lock puts
// its own windows inside it, where nothing that program draws covers them.
//
// The server makes the window when the first program asks for it and
// destroys it when the last one lets go; its id stays the same.
#include <xcb/xcb.h>
#include <xcb/shape.h>

#include <vector>

namespace ov {

class OverlayWindow {
 public:
  OverlayWindow(xcb_connection_t* connection, xcb_window_t root);

  bool supported() const { return id_ != XCB_NONE; }
  xcb_window_t id() const { return id_; }
  bool held() const { return held_; }
  // Whether the window exists now, held by another program while we do not hold it.
  bool inUse();
  // Asks for the window (it is made and mapped if it was not) and lets
  // pointer input reach the windows placed inside it.
  void hold();
  // Gives the input shape back and lets go.
  void letGo();
  // Another program destroyed it: nothing to let go of.
  void forget() { held_ = false; }

 private:
  xcb_connection_t* conn_;
  xcb_window_t root_;
  xcb_window_t id_ = XCB_NONE;
  bool held_ = false;
  bool shapeSupported_ = false;
  std::vector<xcb_rectangle_t> inputShape_;  // as another program left it
  bool inputShapeSaved_ = false;
};

}  // namespace ov
