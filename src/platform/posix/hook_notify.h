#pragma once
// How the hook library's window notifications reach the program.
//
// hook.so runs inside the program's own process. Its watch thread hands each
// notification to a callback that the loader registers right after loading
// the library, through the library's function kHookNotifySymbol:
//   std::int32_t SetNotifyCallback(HookNotifyFn fn, void* context);
// (fn null: no more notifications). Each call of fn carries the target window
// given to SetShellHook/SetCBTHook, the notification number (0x403 created,
// 0x405 activated, 0x408 destroyed; kHookWindow* in window_system.h) and the
// top-level client window it is about. fn runs on the library's thread and
// must only queue the notification for the program's own thread.
//
// Nothing travels over the X server, so no other X client can send one.
#include <cstdint>

namespace ov {

using HookNotifyFn = void (*)(void* context, std::uint32_t target, std::uint32_t message, std::uint32_t window);
using HookSetNotifyFn = std::int32_t (*)(HookNotifyFn fn, void* context);

inline constexpr const char* kHookNotifySymbol = "SetNotifyCallback";

}  // namespace ov
