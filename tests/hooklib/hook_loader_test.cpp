#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/posix/dl_hook_library.h"

namespace ov {
namespace {

std::string recordedCalls(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "not loaded";
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "RecordedCalls"));
  std::string calls = fn ? fn() : "";
  dlclose(h);
  return calls;
}

TEST(HookLoader, LoadsByPathOnFirstUseAndPassesArguments) {
  {
    DlHookLibrary hooks(HOOK_FULL);
    EXPECT_EQ(recordedCalls(HOOK_FULL), "not loaded");
    hooks.P95();
    hooks.SetShellHook(0x2a00001);
    hooks.SetCBTHook(0x2a00001);
    hooks.SetKeyboardHook(77);
    hooks.SetSaverHook();
    hooks.UnsetSaverHook();
    hooks.UnsetKeyboardHook();
    hooks.UnsetCBTHook();
    hooks.UnsetShellHook();
    hooks.goOnline();
    EXPECT_EQ(recordedCalls(HOOK_FULL),
              "P95;SetShellHook 44040193;SetCBTHook 44040193;SetKeyboardHook 77;SetSaverHook;"
              "UnsetSaverHook;UnsetKeyboardHook;UnsetCBTHook;UnsetShellHook;goOnline;");
  }
}

TEST(HookLoader, AMissingLibraryOrFunctionRaisesTheError) {
  DlHookLibrary missing("/nonexistent/hook.so");
  EXPECT_THROW(missing.SetKeyboardHook(1), HookLibraryError);
  EXPECT_THROW(missing.P95(), HookLibraryError);

  DlHookLibrary partial(HOOK_PARTIAL);
  EXPECT_NO_THROW(partial.SetKeyboardHook(1));
  EXPECT_THROW(partial.SetSaverHook(), HookLibraryError);
}

}  // namespace
}  // namespace ov
