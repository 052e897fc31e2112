#pragma once
// The guard service's own cover over a session's display: one full-screen,
// override-redirect window over the whole root (every monitor of the
// screen, following its size). Its modes (client_liveness.h):
//   Hidden    unmapped, nothing grabbed;
//   Backdrop  mapped where it is, never raised; the grabs it holds are
//             kept until the client's lock takes them, none is asked for
//             again;
//   Holding   mapped where it is, never raised, both grabs held (asked for
//             again when lost): the client's lock goes above it;
//   Covering  mapped, raised again whenever something covers it, the
//             keyboard and the pointer grabbed; with a part inside the
//             Composite overlay window (while it keeps on top), so that
//             nothing a program draws on the overlay shows above it.
// Whatever another program does to the window (unmap, reparent, move,
// resize, destroy, kill the connection) is undone as soon as its event (or
// the lost connection) is read. No call waits for the X server for long (a
// stopped program may hold a server grab): the grabs' answers are read with
// the events.
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "guard/client_liveness.h"
#include "guard/xauthority.h"

namespace ov::guard {

class Cover {
 public:
  Cover(std::string display, std::optional<XCookie> cookie);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

  // Connects and makes the (unmapped) window ahead of time, so that a
  // change of mode costs only a few requests. False when the display is gone.
  bool prepare();
  // Connects again when needed and puts the window in the mode; false when
  // the display cannot be reached (the mode is still the wanted one). Going
  // up waits for the grabs (takeGrabs), or, when waitForGrabs is false, only
  // until the X server shows the cover: the caller knows that a live program
  // holds them and takes them once that program is on its way out.
  bool setMode(CoverMode mode, bool waitForGrabs = true);
  CoverMode mode() const { return mode_; }
  bool connected() const { return c_ != nullptr; }
  // The cover's windows on the display (none while not connected), for the
  // client's lock to leave alone; the overlay part's id even while it does
  // not exist.
  std::vector<unsigned> windows() const;
  // On the display now (mapped, as far as this connection knows).
  bool shown() const { return c_ && mode_ != CoverMode::Hidden; }
  // Asks again for the grabs not held (Holding and Covering only); the
  // answers come with the events.
  void grab();
  bool grabbed() const { return keyboard_ && pointer_; }
  // Holding or Covering: asks for the grabs not held and waits a short
  // while for them, asking again at once when refused (their holder may
  // just have died). True when both are held.
  bool takeGrabs();
  // Frees what clients that ended in RetainTemporary mode left on the
  // display: a killed client's lock window stays up until the cover has
  // taken its place.
  void freeRetained();

  // The X connection, for the event loop (-1 when not connected).
  int fileDescriptor() const;
  // Reads what the X server sent and undoes what others did to the window.
  // After it, connected() may be false: the connection was lost.
  void processEvents();

 private:
  bool grabbing() const { return mode_ == CoverMode::Holding || mode_ == CoverMode::Covering; }
  void disconnect();
  void makeWindow();
  void apply();
  void raise();
  void fitRoot();
  void handle(const xcb_generic_event_t* e);
  void readGrabAnswers();
  bool grabWithin(int ms);
  void syncWithin(int ms);
  void findOverlay();
  void placeOverlayPart();
  bool handleOverlay(const xcb_generic_event_t* e);

  std::string display_;
  std::optional<XCookie> cookie_;
  CoverMode mode_ = CoverMode::Hidden;
  xcb_connection_t* c_ = nullptr;
  unsigned window_ = 0;
  unsigned root_ = 0;
  unsigned black_ = 0;
  unsigned visual_ = 0;
  int width_ = 0, height_ = 0;
  unsigned overlay_ = 0;      // the Composite overlay window; 0 without the extension
  unsigned overlayPart_ = 0;  // the cover's part inside it, while there is one
  unsigned overlayPartId_ = 0;  // that part's id, made ahead
  int overlayHolds_ = 0;      // times this connection asked for the overlay
  bool keyboard_ = false;
  bool pointer_ = false;
  // Grab requests not answered yet: their sequence numbers.
  std::optional<unsigned> keyboardAsked_;
  std::optional<unsigned> pointerAsked_;
};

}  // namespace ov::guard
