// ov_foreign_window: another program's top-level window, for the client's
// desktop tests. It prints "window <id>" once the window exists, records the
// key presses it receives on standard output ("key <code>"), and ends when its
// window is destroyed.
// Usage: ov_foreign_window [--class NAME] [--ignore-delete | --no-protocols] [--above] [--desktop] [--claim-pid N]
//   --ignore-delete  offers WM_DELETE_WINDOW but does nothing when asked
//   --no-protocols   does not offer WM_DELETE_WINDOW at all
//   --claim-pid N    puts N in _NET_WM_PID in place of its own process id
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cls = "OvForeign";
  bool obeysDelete = true, offersDelete = true, above = false, desktop = false;
  std::uint32_t pid = static_cast<std::uint32_t>(getpid());
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--class") && i + 1 < argc) cls = argv[++i];
    else if (!std::strcmp(argv[i], "--ignore-delete")) obeysDelete = false;
    else if (!std::strcmp(argv[i], "--no-protocols")) obeysDelete = offersDelete = false;
    else if (!std::strcmp(argv[i], "--above")) above = true;
    else if (!std::strcmp(argv[i], "--claim-pid") && i + 1 < argc) pid = static_cast<std::uint32_t>(std::atol(argv[++i]));
    else if (!std::strcmp(argv[i], "--desktop")) desktop = true;  // draws the desktop, as file managers do
  }
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 40, 40, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  const std::string wmClass = "ovforeign" + std::string(1, '\0') + cls + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  const std::string title = "foreign " + cls;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(title.size()), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const xcb_atom_t protocols = intern(c, "WM_PROTOCOLS"), del = intern(c, "WM_DELETE_WINDOW");
  if (offersDelete) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &del);
  if (above) {
    const xcb_atom_t state = intern(c, "_NET_WM_STATE_ABOVE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
  }
  if (desktop) {
    const xcb_atom_t type = intern(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  }
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("window %u\n", w);
  std::fflush(stdout);

  while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
    const int type = ev->response_type & 0x7f;
    if (type == XCB_DESTROY_NOTIFY && reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window == w) {
      std::free(ev);
      break;
    }
    if (type == XCB_KEY_PRESS) {
      std::printf("key %u\n", reinterpret_cast<xcb_key_press_event_t*>(ev)->detail);
      std::fflush(stdout);
    }
    if (type == XCB_CLIENT_MESSAGE) {
      auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
      if (cm->type == protocols && cm->data.data32[0] == del && obeysDelete) {
        xcb_destroy_window(c, w);
        xcb_flush(c);
      }
    }
    std::free(ev);
  }
  xcb_disconnect(c);
  return 0;
}
