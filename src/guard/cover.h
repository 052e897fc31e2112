#pragma once
// The guard service's own cover over a session's display: one full-screen,
// override-redirect window over the whole root (every monitor of the
// screen), kept on top, with the keyboard and the pointer grabbed. It goes
// up the moment the client ends unasked and stays until the new client's
// lock is up, so the desktop is never open in between.
#include <optional>
#include <string>

#include "guard/xauthority.h"

struct xcb_connection_t;

namespace ov::guard {

class Cover {
 public:
  Cover(std::string display, std::optional<XCookie> cookie);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

  // Connects and makes the (unmapped) window ahead of time, so that show()
  // costs only a map, a raise and a grab. False when the display is gone.
  bool prepare();
  // Maps and raises the window and tries to grab; true when it is up.
  bool show();
  // Tries again to take the keyboard and the pointer; true when both held.
  bool grab();
  bool grabbed() const { return keyboard_ && pointer_; }
  void hide();
  bool shown() const { return shown_; }

  // The X connection, for the event loop (-1 when not connected).
  int fileDescriptor() const;
  // Reads X events: raises the window again when something covers it.
  void processEvents();

 private:
  void disconnect();

  std::string display_;
  std::optional<XCookie> cookie_;
  xcb_connection_t* c_ = nullptr;
  unsigned window_ = 0;
  unsigned root_ = 0;
  bool shown_ = false;
  bool keyboard_ = false;
  bool pointer_ = false;
};

}  // namespace ov::guard
