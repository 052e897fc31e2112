#pragma once
// The hook library as the core uses it, remembering whether the keyboard
// hook is in place: the heartbeat tells the guard service that the lock
// holds only while it is.
#include "platform/ports/hook_library.h"

namespace ov::win32 {

class TrackedHooks : public HookLibrary {
 public:
  explicit TrackedHooks(HookLibrary& inner) : inner_(inner) {}
  bool keyboardHooked() const { return keyboard_; }

  void P95() override { inner_.P95(); }
  void SetShellHook(Hwnd window) override { inner_.SetShellHook(window); }
  void SetCBTHook(Hwnd window) override { inner_.SetCBTHook(window); }
  void UnsetCBTHook() override { inner_.UnsetCBTHook(); }
  void UnsetShellHook() override { inner_.UnsetShellHook(); }
  void goOnline() override { inner_.goOnline(); }
  void SetKeyboardHook(ThreadId thread) override {
    keyboard_ = false;
    inner_.SetKeyboardHook(thread);  // throws when it could not be set
    keyboard_ = true;
  }
  void SetSaverHook() override { inner_.SetSaverHook(); }
  void UnsetSaverHook() override { inner_.UnsetSaverHook(); }
  void UnsetKeyboardHook() override {
    keyboard_ = false;
    inner_.UnsetKeyboardHook();
  }

 private:
  HookLibrary& inner_;
  bool keyboard_ = false;
};

}  // namespace ov::win32
