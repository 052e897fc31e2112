#pragma once
// The hook library: system-wide hooks loaded by name from the program folder.
#include <cstdint>
#include <stdexcept>

#include "platform/ports/types.h"

namespace ov {

// A missing library or function.
class HookLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HookLibrary {
 public:
  virtual ~HookLibrary() = default;
  // Each may throw HookLibraryError.
  virtual void P95() = 0;
  virtual void SetShellHook(Hwnd window) = 0;
  virtual void SetCBTHook(Hwnd window) = 0;
  virtual void UnsetCBTHook() = 0;
  virtual void UnsetShellHook() = 0;
  virtual void goOnline() = 0;
  virtual void SetKeyboardHook(ThreadId thread) = 0;
  virtual void SetSaverHook() = 0;
  virtual void UnsetSaverHook() = 0;
  virtual void UnsetKeyboardHook() = 0;
};

}  // namespace ov
