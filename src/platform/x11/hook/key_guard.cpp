/*
 * Builds the key combinations to grab by turning each keysym of a fixed table into every keycode
 * the current keyboard mapping gives it, then multiplying each keycode by the Caps Lock and
 * NumLock states. grab() sends one passive grab on the root per combination and keeps the list.
 * ungrab() releases exactly that kept list, so a mapping change between the two calls leaves no
 * grab behind. Both calls return at once when already in the wanted state, which makes repeated
 * calls harmless.
 */
#include "platform/x11/hook/key_guard.h"

#include <cstdlib>

namespace ov::x11 {
namespace {

constexpr std::uint32_t kTab = 0xff09, kIsoLeftTab = 0xfe20, kSuperL = 0xffeb, kSuperR = 0xffec,
                        kF1 = 0xffbe, kF4 = 0xffc1, kBackSpace = 0xff08, kDelete = 0xffff,
                        kKpDelete = 0xff9f, kNumLock = 0xff7f;
constexpr std::uint16_t kAlt = XCB_MOD_MASK_1, kCtrl = XCB_MOD_MASK_CONTROL,
                        kShift = XCB_MOD_MASK_SHIFT;

struct Binding {
  std::uint32_t keysym;
  std::uint16_t modifiers;
};

// 9 fixed bindings plus Ctrl+Alt+F1 to F12 from the loop, 21 in all; kF1 + f works because the
// function-key keysyms run consecutively, as kF4 == kF1 + 3 shows.
std::vector<Binding> bindings() {
  std::vector<Binding> b = {{kTab, kAlt},           {kTab, kAlt | kShift},
                            {kIsoLeftTab, kAlt | kShift}, {kSuperL, 0},
                            {kSuperR, 0},           {kF4, kAlt},
                            {kBackSpace, kCtrl | kAlt}, {kDelete, kCtrl | kAlt},
                            {kKpDelete, kCtrl | kAlt}};
  for (std::uint32_t f = 0; f < 12; ++f) b.push_back({kF1 + f, kCtrl | kAlt});
  return b;
}

// Every keycode that produces the keysym at any level.
std::vector<xcb_keycode_t> keycodesFor(xcb_connection_t* c, std::uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  std::uint8_t first = setup->min_keycode;
  // Example: min 8 and max 255 ask for 248 keycodes starting at 8.
  std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  std::vector<xcb_keycode_t> out;
  if (!reply) return out;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  int per = reply->keysyms_per_keycode;
  // The reply is a row of `per` keysyms for each keycode, row k belonging to keycode first + k;
  // the break adds a keycode once even when the keysym sits at several levels. A failed request
  // yields no keycodes, so that binding grabs nothing.
  for (int k = 0; k < count; ++k)
    for (int l = 0; l < per; ++l)
      if (syms[k * per + l] == keysym) {
        out.push_back(static_cast<xcb_keycode_t>(first + k));
        break;
      }
  std::free(reply);
  return out;
}

}  // namespace

// The modifier bit that NumLock sets; Mod2 on common layouts.
std::uint16_t KeyGuard::numLockMask() {
  auto numLock = keycodesFor(conn_, kNumLock);
  auto* reply = xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr);
  std::uint16_t mask = XCB_MOD_MASK_2;
  if (reply) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    int per = reply->keycodes_per_modifier;
    // The 8 rows are the modifiers in bit order, `per` keycodes each; the row holding a NumLock
    // keycode gives the mask, and with several matches the last row found wins. Mod2 stays when
    // NumLock is unmapped or the request fails.
    for (int mod = 0; mod < 8; ++mod)
      for (int i = 0; i < per; ++i)
        for (xcb_keycode_t k : numLock)
          if (k != 0 && codes[mod * per + i] == k) mask = static_cast<std::uint16_t>(1u << mod);
    std::free(reply);
  }
  return mask;
}

std::vector<KeyGuard::Combo> KeyGuard::combos() {
  std::uint16_t num = numLockMask();
  // A passive grab matches only the exact modifier state, so each binding is grabbed under all
  // four lock states. Example: Alt+Tab with one Tab keycode gives four grabs, with Alt, Alt|Lock,
  // Alt|num and Alt|Lock|num.
  const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, num,
                                    static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | num)};
  std::vector<Combo> out;
  for (const Binding& b : bindings())
    for (xcb_keycode_t key : keycodesFor(conn_, b.keysym))
      for (std::uint16_t v : variants) out.push_back({key, static_cast<std::uint16_t>(b.modifiers | v)});
  return out;
}

void KeyGuard::grab() {
  if (active_) return;
  grabbed_ = combos();
  for (const Combo& c : grabbed_)
    xcb_grab_key(conn_, 1, root_, c.modifiers, c.key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  active_ = true;
}

void KeyGuard::ungrab() {
  if (!active_) return;
  for (const Combo& c : grabbed_) xcb_ungrab_key(conn_, c.key, root_, c.modifiers);
  grabbed_.clear();
  active_ = false;
}

}  // namespace ov::x11
