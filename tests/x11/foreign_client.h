/*
 * Runs a top-level X window of another client, on its own xcb connection, with WM_CLASS, both
 * title properties, an optional _NET_WM_PID, optional WM_DELETE_WINDOW support and an optional
 * child. The constructor creates and maps the window, then starts a thread that polls the
 * connection and an eventfd. The thread records mapping, focus, destruction and key presses; it
 * takes focus on map and destroys the window on a delete request when obeysDelete is set. Calls
 * from the test thread take the same mutex as the event loop. The destructor wakes the thread
 * through the eventfd and joins it before disconnecting.
 */
#pragma once
// Another program's top-level window, on its own X connection and thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ov::x11::test {

class ForeignClient {
 public:
  struct Options {
    std::string instance = "ovtest";
    std::string cls = "OvTestClass";
    std::string title = "ov test window";
    bool obeysDelete = true;  // closes itself on WM_DELETE_WINDOW
    bool map = true;
    std::string childClass;  // a child window of this class when set
    // What the window claims in _NET_WM_PID: this process by default; none when empty.
    std::optional<std::uint32_t> wmPid = static_cast<std::uint32_t>(getpid());
  };
  // A key press as X reported it: the keycode and the modifier state.
  struct Key {
    xcb_keycode_t code;
    std::uint16_t state;
  };

  explicit ForeignClient(Options o) : opt_(std::move(o)) {
    conn_ = xcb_connect(nullptr, nullptr);
    // Uses the root of the connection's first screen.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    protocols_ = intern("WM_PROTOCOLS");
    // Interned once, because handle compares each client message against them.
    delete_ = intern("WM_DELETE_WINDOW");
    window_ = create(root_, opt_.cls, 200, 150);
    setString(window_, intern("_NET_WM_NAME"), intern("UTF8_STRING"), opt_.title);
    setString(window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, opt_.title);
    // One 32-bit cardinal. With wmPid empty no property is set, so the window claims no process.
    if (opt_.wmPid)
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                          &*opt_.wmPid);
    // Listed only when obeysDelete is set. Otherwise the window does not advertise the delete
    // protocol at all.
    if (opt_.obeysDelete)
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, protocols_, XCB_ATOM_ATOM, 32, 1, &delete_);
    // The child is mapped before its parent and appears once the parent is mapped.
    if (!opt_.childClass.empty()) {
      child_ = create(window_, opt_.childClass, 20, 20);
      xcb_map_window(conn_, child_);
    }
    if (opt_.map) xcb_map_window(conn_, window_);
    xcb_flush(conn_);
    // Made before the thread starts, so run always polls a valid descriptor. It exists only to
    // wake poll at shutdown.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
  }

  ~ForeignClient() {
    // stop_ is set before the write, so the woken loop sees it and returns.
    stop_ = true;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
    thread_.join();
    close(wake_);
    xcb_disconnect(conn_);
  }

  xcb_window_t window() const { return window_; }
  xcb_window_t child() const { return child_; }
  bool mapped() const { return mapped_; }
  bool focused() const { return focused_; }
  bool destroyed() const { return destroyed_; }
  void destroy() {
    // The event thread holds m_ while it handles events, so requests from the two threads are
    // never interleaved.
    std::lock_guard lock(m_);
    xcb_destroy_window(conn_, window_);
    xcb_flush(conn_);
  }
  void map() {
    std::lock_guard lock(m_);
    xcb_map_window(conn_, window_);
    xcb_flush(conn_);
  }
  // Key presses this window received.
  std::vector<Key> keys() {
    std::lock_guard lock(m_);
    // Returns a copy taken under the lock, safe to read while new keys arrive.
    return keys_;
  }

 private:
  xcb_atom_t intern(const char* name) {
    // Blocks for the server's reply, creating the atom if needed. A failed request gives
    // XCB_ATOM_NONE.
    auto* r = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  void setString(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, const std::string& s) {
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, w, prop, type, 8, static_cast<std::uint32_t>(s.size()),
                        s.data());
  }
  xcb_window_t create(xcb_window_t parent, const std::string& cls, std::uint16_t w, std::uint16_t h) {
    xcb_window_t id = xcb_generate_id(conn_);
    // Structure notifications bring map and destroy events, and the other two bring key presses
    // and focus changes.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS |
                               XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, parent, 10, 10, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // WM_CLASS is the instance then the class, each ending in a null. The appended '\0' characters
    // are kept, and size() counts them.
    std::string wmClass = opt_.instance + '\0' + cls + '\0';
    setString(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    return id;
  }
  void run() {
    while (!stop_) {
      pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {wake_, POLLIN, 0}};
      // Waits with no timeout, either for X input or for the destructor's wake-up.
      poll(fds, 2, -1);
      std::lock_guard lock(m_);
      // Drains every queued event under the lock before polling again.
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        handle(ev);
        std::free(ev);
      }
      // A broken connection ends the thread, after which the flags no longer change.
      if (xcb_connection_has_error(conn_)) return;
    }
  }
  void handle(xcb_generic_event_t* ev) {
    // The high bit marks events sent by another client, so clearing it lets a sent delete request
    // match XCB_CLIENT_MESSAGE.
    switch (ev->response_type & 0x7f) {
      case XCB_MAP_NOTIFY:
        // Only the top-level window counts, not the child.
        if (reinterpret_cast<xcb_map_notify_event_t*>(ev)->window == window_) {
          mapped_ = true;
          // Asks for focus on map, reverting to the parent if the window goes away.
          xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
          xcb_flush(conn_);
        }
        break;
      case XCB_FOCUS_IN:
        focused_ = true;
        break;
      case XCB_FOCUS_OUT:
        focused_ = false;
        break;
      case XCB_DESTROY_NOTIFY:
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window == window_) destroyed_ = true;
        break;
      case XCB_KEY_PRESS: {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        keys_.push_back({k->detail, k->state});
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        // data32[0] holds the protocol's atom.
        if (cm->type == protocols_ && cm->data.data32[0] == delete_ && opt_.obeysDelete) {
          xcb_destroy_window(conn_, window_);
          xcb_flush(conn_);
        }
        break;
      }
      default:
        break;
    }
  }

  Options opt_;
  xcb_connection_t* conn_;
  // child_ stays 0 when no childClass was set.
  xcb_window_t root_, window_ = 0, child_ = 0;
  xcb_atom_t protocols_, delete_;
  std::mutex m_;
  std::thread thread_;
  int wake_ = -1;
  // Atomic so the getters can read them without taking m_.
  std::atomic<bool> stop_{false}, mapped_{false}, focused_{false}, destroyed_{false};
  std::vector<Key> keys_;
};

}  // namespace ov::x11::test
