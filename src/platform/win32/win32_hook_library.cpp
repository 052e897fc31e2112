/*
 * Calls exported functions of a hook library by name. The first call loads the library from path_.
 * Each call then looks up the export and casts it to a WINAPI function returning int32 with zero
 * or one int32 argument, and the result is discarded. Load and lookup failures become a
 * HookLibraryError that names the library.
 */
#include "platform/win32/win32_hook_library.h"

#include <cstdint>

namespace ov::win32 {
namespace {

using Fn0 = std::int32_t(WINAPI*)();
using Fn1 = std::int32_t(WINAPI*)(std::int32_t);

std::string narrow(const std::wstring& s) {
  std::string out;
  // Characters outside ASCII become '?' so the wide path fits the narrow error text.
  for (wchar_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

Win32HookLibrary::~Win32HookLibrary() {
  if (module_) FreeLibrary(module_);
}

FARPROC Win32HookLibrary::symbol(const char* name) {
  if (!module_) {
    // Only the named file: no search of the folders on the path.
    module_ = LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // A failed load leaves module_ null, so the next call tries the load again.
    if (!module_)
      throw HookLibraryError("cannot load " + narrow(path_) + " (error " + std::to_string(GetLastError()) + ")");
  }
  FARPROC f = GetProcAddress(module_, name);
  if (!f) throw HookLibraryError(std::string("missing function ") + name + " in " + narrow(path_));
  return f;
}

void Win32HookLibrary::call0(const char* name) { reinterpret_cast<Fn0>(reinterpret_cast<void*>(symbol(name)))(); }

void Win32HookLibrary::call1(const char* name, std::uint32_t argument) {
  // The unsigned argument is reinterpreted as signed, so values above 0x7FFFFFFF arrive negative.
  reinterpret_cast<Fn1>(reinterpret_cast<void*>(symbol(name)))(static_cast<std::int32_t>(argument));
}

void Win32HookLibrary::P95() { call0("P95"); }
void Win32HookLibrary::SetShellHook(Hwnd window) { call1("SetShellHook", window); }
void Win32HookLibrary::SetCBTHook(Hwnd window) { call1("SetCBTHook", window); }
void Win32HookLibrary::UnsetCBTHook() { call0("UnsetCBTHook"); }
void Win32HookLibrary::UnsetShellHook() { call0("UnsetShellHook"); }
void Win32HookLibrary::goOnline() { call0("goOnline"); }
void Win32HookLibrary::SetKeyboardHook(ThreadId thread) { call1("SetKeyboardHook", thread); }
void Win32HookLibrary::SetSaverHook() { call0("SetSaverHook"); }
void Win32HookLibrary::UnsetSaverHook() { call0("UnsetSaverHook"); }
void Win32HookLibrary::UnsetKeyboardHook() { call0("UnsetKeyboardHook"); }

}  // namespace ov::win32
