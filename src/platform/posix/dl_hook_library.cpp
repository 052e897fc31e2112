#include "platform/posix/dl_hook_library.h"

#include <dlfcn.h>

#include <cstdint>

namespace ov {
namespace {
using Fn0 = std::int32_t (*)();
using Fn1 = std::int32_t (*)(std::int32_t);
}  // namespace

DlHookLibrary::~DlHookLibrary() {
  if (handle_) dlclose(handle_);
}

void* DlHookLibrary::symbol(const char* name) {
  if (!handle_) {
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw HookLibraryError(std::string("cannot load ") + path_ + ": " + dlerror());
  }
  void* f = dlsym(handle_, name);
  if (!f) throw HookLibraryError(std::string("missing function ") + name + " in " + path_);
  return f;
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
