#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "platform/posix/dl_hook_library.h"
#include "platform/ports/window_system.h"

namespace ov {
namespace {

std::string recordedCalls(const char* path) {
  // RTLD_NOLOAD yields a handle only if the library is already loaded into the process, so "not
  // loaded" shows the loader has not opened it; dlclose drops just the reference taken here.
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
    // The window 0x2a00001 is recorded in decimal as 44040193.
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

// Makes the stand-in library notify, from a thread of its own.
void standInNotify(std::uint32_t target, std::uint32_t message, std::uint32_t window) {
  // The same no-load open fails unless the loader opened the library already, so callers must have
  // made a hook call first.
  void* h = dlopen(HOOK_FULL, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto fn = reinterpret_cast<void (*)(std::uint32_t, std::uint32_t, std::uint32_t)>(dlsym(h, "StandInNotify"));
  ASSERT_NE(fn, nullptr);
  // The thread is joined, so the notification is queued before the test checks the descriptor.
  std::thread([&] { fn(target, message, window); }).join();
  dlclose(h);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // A zero timeout makes this a check for pending data that never blocks.
  return poll(&p, 1, 0) == 1;
}

TEST(HookLoader, NotificationsComeThroughTheLoaderCoalescedPerWindow) {
  DlHookLibrary hooks(HOOK_FULL);
  hooks.P95();
  std::vector<HookNotification> got;
  auto take = [&] {
    got.clear();
    hooks.deliverNotifications([&](Hwnd t, std::uint32_t m, Hwnd w) { got.push_back({t, m, w}); });
  };
  ASSERT_GE(hooks.notificationFd(), 0);
  EXPECT_FALSE(readable(hooks.notificationFd()));

  // A burst about one window is one notification of each kind.
  for (int i = 0; i < 2000; ++i) standInNotify(7, kHookWindowCreated, 100);
  standInNotify(7, kHookWindowActivated, 100);
  standInNotify(7, kHookWindowCreated, 101);
  standInNotify(7, kHookWindowActivated, 100);
  EXPECT_TRUE(readable(hooks.notificationFd()));
  take();
  EXPECT_EQ(got, (std::vector<HookNotification>{
                     {7, kHookWindowCreated, 100}, {7, kHookWindowActivated, 100}, {7, kHookWindowCreated, 101}}));
  EXPECT_FALSE(readable(hooks.notificationFd()));

  // A window gone before it was looked at leaves only its destruction.
  standInNotify(7, kHookWindowCreated, 102);
  standInNotify(7, kHookWindowActivated, 102);
  standInNotify(7, kHookWindowCreated, 103);
  // The created and activated notices for 102 are dropped once its destruction arrives, and the
  // repeated destruction counts once; 103 is kept.
  standInNotify(7, kHookWindowDestroyed, 102);
  standInNotify(7, kHookWindowDestroyed, 102);
  take();
  EXPECT_EQ(got, (std::vector<HookNotification>{{7, kHookWindowCreated, 103}, {7, kHookWindowDestroyed, 102}}));

  // Once taken, the same notification counts again.
  standInNotify(7, kHookWindowActivated, 100);
  take();
  EXPECT_EQ(got, (std::vector<HookNotification>{{7, kHookWindowActivated, 100}}));
}

TEST(HookLoader, AMissingLibraryOrFunctionRaisesTheError) {
  // Nothing is loaded at construction, so the missing path only surfaces when a hook is called.
  DlHookLibrary missing("/nonexistent/hook.so");
  EXPECT_THROW(missing.SetKeyboardHook(1), HookLibraryError);
  EXPECT_THROW(missing.P95(), HookLibraryError);

  DlHookLibrary partial(HOOK_PARTIAL);
  // Functions are looked up one by one, so the partial library serves what it exports and only the
  // absent one throws.
  EXPECT_NO_THROW(partial.SetKeyboardHook(1));
  EXPECT_THROW(partial.SetSaverHook(), HookLibraryError);

  // Without the notification callback no hook of it is of use.
  DlHookLibrary mute(HOOK_MUTE);
  EXPECT_THROW(mute.P95(), HookLibraryError);
  EXPECT_THROW(mute.SetKeyboardHook(1), HookLibraryError);
}

}  // namespace
}  // namespace ov
