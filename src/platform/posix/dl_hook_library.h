#pragma once
// The hook library loaded by name from the program folder on first use.
#include <map>
#include <string>

#include "platform/ports/hook_library.h"

namespace ov {

class DlHookLibrary : public HookLibrary {
 public:
  // `path`: the library's full path, e.g. <program folder>/hook.so.
  explicit DlHookLibrary(std::string path) : path_(std::move(path)) {}
  ~DlHookLibrary() override;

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

 private:
  void* symbol(const char* name);  // throws HookLibraryError
  std::string path_;
  void* handle_ = nullptr;
};

}  // namespace ov
