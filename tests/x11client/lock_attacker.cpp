// ov_lock_attacker: a customer's program that tries to get the lock out of
// the way, for the lock's tests. It prints "ready" once it has done its
// first move and keeps going until killed.
// Usage: ov_lock_attacker <move> [window]
//   unmap <w>          unmaps the window's top-level ancestor (the frame, or the window)
//   reparent <w>       moves the window into an unmapped window of its own
//   destroy <w>        destroys the window
//   raise-loop         an override-redirect green window over the screen, raised in a tight loop
//   paint-overlay      paints the Composite overlay window yellow, over and over
//   hold-grab          holds the keyboard and pointer grab on a window of its own;
//                      prints "key <code>" for each key it gets
//   hold-grab-root     holds the keyboard grab on the root window
//   hold-grab-named <name>
//                      holds the keyboard and pointer grab on an override-redirect
//                      window of its own named <name> (WM_NAME)
//   race-grabs         asks for the keyboard and the pointer as fast as it can and
//                      lets go of each at once; prints "free <s> <tries>" or
//                      "held <s> <tries>" whenever it starts or stops getting
//                      either, and every 256 tries (<s>: when that try began,
//                      in CLOCK_MONOTONIC seconds)
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_connection_t* c;
xcb_screen_t* screen;

void ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

xcb_window_t parentOf(xcb_window_t w) {
  auto* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  const xcb_window_t p = t ? t->parent : 0;
  std::free(t);
  return p;
}

xcb_window_t window(std::uint32_t colour, bool overrideRedirect, bool map) {
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {colour, overrideRedirect ? 1u : 0u, XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  if (map) xcb_map_window(c, w);
  xcb_flush(c);
  return w;
}

void waitForever() {
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    if ((e->response_type & 0x7f) == XCB_KEY_PRESS) {
      std::printf("key %u\n", reinterpret_cast<xcb_key_press_event_t*>(e)->detail);
      std::fflush(stdout);
    }
    std::free(e);
  }
}

int grab(xcb_window_t w) {
  auto* k = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
  const int status = k ? k->status : -1;
  std::free(k);
  return status;
}

bool grabPointer(xcb_window_t w) {
  auto* p = xcb_grab_pointer_reply(c, xcb_grab_pointer(c, 0, w, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                       XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
  const bool ok = p && p->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(p);
  return ok;
}

double monotonicSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Whoever gets the input for even one request could read or type keys.
int raceGrabs() {
  ready();
  int last = -1;
  for (unsigned long tries = 1;; ++tries) {
    const double began = monotonicSeconds();
    const bool keyboard = grab(screen->root) == XCB_GRAB_STATUS_SUCCESS;
    if (keyboard) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    const bool pointer = grabPointer(screen->root);
    if (pointer) xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    if (xcb_connection_has_error(c)) return 1;
    const int free = keyboard || pointer;
    if (free == last && tries % 256 != 0) continue;
    last = free;
    std::printf("%s %.6f %lu\n", free ? "free" : "held", began, tries);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const std::string move = argv[1];
  const xcb_window_t target = argc > 2 ? static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)) : 0;

  if (move == "unmap") {
    xcb_window_t top = target;
    while (parentOf(top) != screen->root && parentOf(top) != 0) top = parentOf(top);
    xcb_unmap_window(c, top);
  } else if (move == "reparent") {
    const xcb_window_t box = window(screen->black_pixel, true, false);
    xcb_reparent_window(c, target, box, 0, 0);
  } else if (move == "destroy") {
    xcb_destroy_window(c, target);
  } else if (move == "raise-loop") {
    const xcb_window_t w = window(0x00ff00, true, true);
    ready();
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (;;) {
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
      xcb_flush(c);
      if (xcb_connection_has_error(c)) return 1;
      while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    }
  } else if (move == "paint-overlay") {
    auto* r = xcb_composite_get_overlay_window_reply(c, xcb_composite_get_overlay_window(c, screen->root), nullptr);
    if (!r) return 3;
    const xcb_window_t overlay = r->overlay_win;
    std::free(r);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t yellow = 0xffff00;
    xcb_create_gc(c, gc, overlay, XCB_GC_FOREGROUND, &yellow);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    ready();
    for (;;) {
      xcb_poly_fill_rectangle(c, overlay, gc, 1, &all);
      xcb_flush(c);
      if (xcb_connection_has_error(c)) return 1;
      usleep(2000);
    }
  } else if (move == "hold-grab") {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00ff00, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, w);
    xcb_flush(c);
    int status = -1;
    for (int i = 0; i < 500 && status != XCB_GRAB_STATUS_SUCCESS; ++i, usleep(10000)) status = grab(w);
    if (status != XCB_GRAB_STATUS_SUCCESS) return 4;
    ready();
    waitForever();
  } else if (move == "hold-grab-named" && argc > 2) {
    const xcb_window_t w = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00ff00, 1, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(argv[2])), argv[2]);
    xcb_map_window(c, w);
    xcb_flush(c);
    bool held = false;
    for (int i = 0; i < 500 && !held; ++i, usleep(10000))
      held = grab(w) == XCB_GRAB_STATUS_SUCCESS && grabPointer(w);
    if (!held) return 4;
    ready();
    waitForever();
  } else if (move == "race-grabs") {
    return raceGrabs();
  } else if (move == "hold-grab-root") {
    int status = -1;
    for (int i = 0; i < 500 && status != XCB_GRAB_STATUS_SUCCESS; ++i, usleep(10000)) status = grab(screen->root);
    if (status != XCB_GRAB_STATUS_SUCCESS) return 4;
    ready();
    waitForever();
  } else {
    return 2;
  }
  xcb_flush(c);
  auto* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  std::free(sync);
  ready();
  waitForever();
  return 0;
}
