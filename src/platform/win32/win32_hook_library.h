#pragma once
// hook.dll, loaded by name from the program folder on first use; a missing
// library or function is a HookLibraryError.
#include <windows.h>

#include <string>

#include "platform/ports/hook_library.h"

namespace ov::win32 {

class Win32HookLibrary : public HookLibrary {
 public:
  // `path`: the library's full path, e.g. <program folder>\hook.dll.
  explicit Win32HookLibrary(std::wstring path) : path_(std::move(path)) {}
  ~Win32HookLibrary() override;
  Win32HookLibrary(const Win32HookLibrary&) = delete;
  Win32HookLibrary& operator=(const Win32HookLibrary&) = delete;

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
  FARPROC symbol(const char* name);  // throws HookLibraryError
  void call0(const char* name);
  void call1(const char* name, std::uint32_t argument);

  std::wstring path_;
  HMODULE module_ = nullptr;
};

}  // namespace ov::win32
