#pragma once
// Helpers of the Win32 tests: where the helper programs are, whether this
// runs under Wine, a child process to start with arguments.
#include <windows.h>

#include <string>
#include <vector>

namespace ov::win32::testing {

// The folder of the test program (the helper programs are built next to it).
inline std::wstring testFolder() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  std::wstring path(buf, n);
  return path.substr(0, path.find_last_of(L"\\/"));
}

inline std::wstring helper(const wchar_t* name) { return testFolder() + L"\\" + name; }

inline bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A child process with a command line; closed and ended at the end.
struct Child {
  PROCESS_INFORMATION pi{};
  bool started = false;
  explicit Child(const std::wstring& program, const std::wstring& args = {}) {
    std::wstring line = L"\"" + program + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  }
  ~Child() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // Its exit code once it ended within `ms`, else -1.
  long exitCode(DWORD ms) const {
    DWORD code = 0;
    if (WaitForSingleObject(pi.hProcess, ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code)) return -1;
    return static_cast<long>(code);
  }
};

// Sends one key press and release through the system's input, with a
// modifier held around it.
inline void press(WORD key, WORD modifier = 0) {
  std::vector<INPUT> in;
  auto add = [&](WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  if (modifier) add(modifier, false);
  add(key, false);
  add(key, true);
  if (modifier) add(modifier, true);
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

}  // namespace ov::win32::testing
