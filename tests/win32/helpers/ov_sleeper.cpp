// A process for the process tests. Without arguments it waits to be ended.
// With "end-parent" it tries to end its parent and itself through the
// adapter and tells by its exit code what the adapter allowed: 0 when it
// refused both, 1 if it ended itself, 2 if it ended its parent, 3 if the
// parent was not among the process's ancestry.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_processes.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || std::wstring(argv[1]) != L"end-parent") {
    for (;;) Sleep(1000);
  }
  ov::win32::AnsiText text;
  ov::win32::Win32Processes processes(text);
  const auto chain = ov::win32::Win32Processes::ancestry();
  if (chain.size() < 2) return 3;
  const ov::ProcessId parent = chain[1];
  int result = 0;
  if (processes.terminate(GetCurrentProcessId(), 9)) result |= 1;
  if (processes.terminate(parent, 9)) result |= 2;
  return result;
}
