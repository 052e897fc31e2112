#pragma once
// Keys typed on an X display through the XTest extension, for the tests.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ov::testsupport {

// The first keycode that produces the keysym; 0 when none does.
inline xcb_keycode_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
  const xcb_setup_t* s = xcb_get_setup(c);
  auto n = static_cast<std::uint8_t>(s->max_keycode - s->min_keycode + 1);
  auto* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, s->min_keycode, n), nullptr);
  if (!r) return 0;
  xcb_keycode_t found = 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  for (int k = 0; k < n && !found; ++k)
    for (int l = 0; l < r->keysyms_per_keycode; ++l)
      if (syms[k * r->keysyms_per_keycode + l] == keysym) {
        found = static_cast<xcb_keycode_t>(s->min_keycode + k);
        break;
      }
  std::free(r);
  return found;
}

// Presses the keys in order and releases them in reverse.
inline void pressKeys(xcb_connection_t* c, const std::vector<std::uint32_t>& keysyms) {
  for (auto k : keysyms)
    xcb_test_fake_input(c, XCB_KEY_PRESS, keycodeOf(c, k), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  for (auto k = keysyms.rbegin(); k != keysyms.rend(); ++k)
    xcb_test_fake_input(c, XCB_KEY_RELEASE, keycodeOf(c, *k), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

}  // namespace ov::testsupport
