#pragma once
// The hook library loaded by name from the program folder on first use. Right
// after loading, it registers the callback through which the library's window
// notifications reach this process (platform/posix/hook_notify.h); a library
// without that function counts as missing.
#include <functional>
#include <string>

#include "platform/ports/hook_library.h"
#include "platform/posix/hook_notifications.h"

namespace ov {

class DlHookLibrary : public HookLibrary {
 public:
  // target window, notification number, window it is about.
  using Receiver = std::function<void(Hwnd target, std::uint32_t message, Hwnd window)>;

  // `path`: the library's full path, e.g. <program folder>/hook.so.
  explicit DlHookLibrary(std::string path) : path_(std::move(path)) {}
  ~DlHookLibrary() override;
  DlHookLibrary(const DlHookLibrary&) = delete;
  DlHookLibrary& operator=(const DlHookLibrary&) = delete;

  void P95() override;
  void SetShellHook(Hwnd window) override;
  void SetCBTHook(Hwnd window) override;
  void UnsetCBTHook() override;
  void UnsetShellHook() override;
  void goOnline() override;
  void SetKeyboardHook(ThreadId thread) override;
  void SetSaverHook() override;
  void UnsetSaverHook() override;
  void UnsetKeyboardHook() override;

  // Readable while notifications wait: for the event loop to watch.
  int notificationFd() const { return notifications_.fd(); }
  // Hands the waiting notifications to `receiver` on the calling thread.
  void deliverNotifications(const Receiver& receiver);

 private:
  void* symbol(const char* name);  // throws HookLibraryError
  void load();
  static void onNotify(void* context, std::uint32_t target, std::uint32_t message, std::uint32_t window);

  std::string path_;
  void* handle_ = nullptr;
  HookNotifications notifications_;
};

}  // namespace ov
