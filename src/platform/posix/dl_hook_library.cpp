/*
 * Loads the hook library on first use and forwards each hook call to the library function of the
 * same name, which it looks up on every call. load() registers onNotify with this object as its
 * context. Notifications from the library's thread then wait in notifications_ until
 * deliverNotifications hands them to the event loop's receiver.
 */
#include "platform/posix/dl_hook_library.h"

#include <dlfcn.h>

#include <cstdint>

#include "platform/posix/hook_notify.h"

namespace ov {
namespace {
using Fn0 = std::int32_t (*)();
using Fn1 = std::int32_t (*)(std::int32_t);
}  // namespace

DlHookLibrary::~DlHookLibrary() {
  if (!handle_) return;
  // Unregisters the callback before unloading, so the library's thread keeps no pointer to this
  // object once it is gone.
  if (auto set = reinterpret_cast<HookSetNotifyFn>(dlsym(handle_, kHookNotifySymbol))) set(nullptr, nullptr);
  dlclose(handle_);
}

void DlHookLibrary::load() {
  void* h = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves every symbol at load time, so a broken library fails here rather than at a
  // later hook call.
  if (!h) throw HookLibraryError(std::string("cannot load ") + path_ + ": " + dlerror());
  // Without the callback its notifications would have no way in.
  auto set = reinterpret_cast<HookSetNotifyFn>(dlsym(h, kHookNotifySymbol));
  if (!set) {
    dlclose(h);
    throw HookLibraryError(std::string("missing function ") + kHookNotifySymbol + " in " + path_);
  }
  set(&DlHookLibrary::onNotify, this);
  // handle_ is set only after registration succeeds. After a failed load it stays null, so the
  // next hook call tries again.
  handle_ = h;
}

void* DlHookLibrary::symbol(const char* name) {
  if (!handle_) load();
  void* f = dlsym(handle_, name);
  if (!f) throw HookLibraryError(std::string("missing function ") + name + " in " + path_);
  return f;
}

void DlHookLibrary::onNotify(void* context, std::uint32_t target, std::uint32_t message, std::uint32_t window) {
  // Runs on the library's thread; push takes the queue's lock.
  static_cast<DlHookLibrary*>(context)->notifications_.push({target, message, window});
}

void DlHookLibrary::deliverNotifications(const Receiver& receiver) {
  for (const HookNotification& n : notifications_.take()) receiver(n.target, n.message, n.window);
}

#define OV_HOOK0(fn) \
  void DlHookLibrary::fn() { reinterpret_cast<Fn0>(symbol(#fn))(); }
#define OV_HOOK1(fn, T)                                                            \
  void DlHookLibrary::fn(T arg) {                                                  \
    reinterpret_cast<Fn1>(symbol(#fn))(static_cast<std::int32_t>(arg));            \
  }

OV_HOOK0(P95)
OV_HOOK1(SetShellHook, Hwnd)
OV_HOOK1(SetCBTHook, Hwnd)
OV_HOOK0(UnsetCBTHook)
OV_HOOK0(UnsetShellHook)
OV_HOOK0(goOnline)
OV_HOOK1(SetKeyboardHook, ThreadId)
OV_HOOK0(SetSaverHook)
OV_HOOK0(UnsetSaverHook)
OV_HOOK0(UnsetKeyboardHook)

}  // namespace ov
