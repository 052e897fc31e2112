// A stand-in for ovclient.exe in the guard service's tests: it talks to the
// service through the real client side of the pipe and writes what it saw
// into files of OV_STANDIN_DIR. OV_STANDIN_MODE says what it does:
//   beat      connect, report a holding lock every 100 ms, write client-<pid>.txt
//   late      write pipe.txt (the pipe's name), wait for go.txt, then connect
//             and write `left`: late-<pid>.txt "save=1|0"
//   password  check OV_STANDIN_PASSWORD for the network settings, then write
//             Server: password-<pid>.txt "check=1|0 server=1|0"
#include <windows.h>

#include <string>

#include "platform/ports/log.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_guard_client.h"

namespace {

struct NullLog : ov::Log {
  void write(const std::string&, const std::string&) override {}
};

std::wstring variable(const wchar_t* name) {
  wchar_t buf[1024];
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// Whole or not at all: the test never reads half a file.
void writeFile(const std::wstring& name, const std::string& text) {
  const std::wstring dir = variable(L"OV_STANDIN_DIR");
  const std::wstring path = dir + L"\\" + name, temp = path + L".tmp";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
  MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring withPid(const wchar_t* prefix) {
  return prefix + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace

int wmain() {
  const std::wstring mode = variable(L"OV_STANDIN_MODE");
  const std::wstring dir = variable(L"OV_STANDIN_DIR");
  if (mode == L"late") {
    writeFile(L"pipe.txt", narrow(variable(ov::Win32GuardClient::kPipeVariable)));
    const std::wstring go = dir + L"\\go.txt";
    while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  }
  ov::win32::Win32EventLoop loop;
  NullLog log;
  auto guard = ov::makeWin32Guard(loop, log);
  auto beat = loop.createTimer(100, [&] { guard->reportLock(2, true); });
  beat->setEnabled(true);
  guard->reportLock(2, true);
  if (mode == L"late") {
    const bool saved = guard->saveMachineValue("NetConfig", "left", "secured");
    writeFile(withPid(L"late-"), saved ? "save=1" : "save=0");
  } else if (mode == L"password") {
    const std::string typed = narrow(variable(L"OV_STANDIN_PASSWORD"));
    guard->checkSecurityPassword(typed, ov::StaffAction::NetworkSettings, [&](bool right) {
      const bool saved = guard->saveMachineValue("NetConfig", "Server", "standin-server");
      writeFile(withPid(L"password-"),
                std::string("check=") + (right ? "1" : "0") + " server=" + (saved ? "1" : "0"));
    });
  } else {
    writeFile(withPid(L"client-"), guard->connected() ? "connected=1" : "connected=0");
  }
  return loop.run();
}
