#pragma once
// The wire format of the hook library's window notifications on X11.
//
// hook.so sends each notification as an X ClientMessage event to the target
// window given to SetShellHook/SetCBTHook (event mask 0, so the server hands it
// to the client that created that window):
//   type    = the atom named kHookMessageAtom ("_OV_HOOK")
//   format  = 32
//   data[0] = the notification number: 0x403 created, 0x405 activated,
//             0x408 destroyed (kHookWindow* in window_system.h)
//   data[1] = the top-level client window it is about
//   data[2..4] = 0
// The receiving side (the Qt native event filter, or X11WindowSystem's own
// event reading) turns one into a window-procedure call
// (message = data[0], wParam = data[1]) on the target window.
#include <cstdint>

namespace ov::x11 {

inline constexpr const char* kHookMessageAtom = "_OV_HOOK";

struct HookMessage {
  std::uint32_t message = 0;
  std::uint32_t window = 0;
};

// Reads a client message's type, format and 32-bit data; false when it is not
// one of ours.
inline bool decodeHookMessage(std::uint32_t type, std::uint8_t format, const std::uint32_t data[5],
                              std::uint32_t hookAtom, HookMessage& out) {
  if (hookAtom == 0 || type != hookAtom || format != 32) return false;
  out.message = data[0];
  out.window = data[1];
  return true;
}

}  // namespace ov::x11
