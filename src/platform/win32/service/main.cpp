// ovguard.exe: the guard service (LocalSystem). Without arguments it runs
// under the service control manager. The installer calls it once with
// --set-password (the password in OV_SECURITY_PASSWORD, never on a command
// line) and the uninstaller with --uninstall (the hash and the browsers'
// policy entries go); --clear-password removes the hash alone. --console is the
// development mode of development builds: a console program that starts the
// client as the current user in the current session, for the tests under
// Wine; the installed service's command line never has it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/build_mode/build_mode.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/service/password_store.h"
#include "platform/win32/service/session_launcher.h"
#include "platform/win32/service/win_guard_service.h"
#include "platform/win32/win32_browser_policy.h"
#include "platform/win32/win32_log.h"
#include "platform/win32/win32_registry.h"

namespace {

using namespace ov;
using namespace ov::win32;

constexpr wchar_t kServiceName[] = L"ovguard";
constexpr wchar_t kPasswordVariable[] = L"OV_SECURITY_PASSWORD";

// The service's log file next to the client's; in the development mode the
// console shows every line as well.
class GuardLog : public Log {
 public:
  GuardLog(const AnsiText& text, bool console)
      : file_(text, folderOf(Win32Log::defaultFile()) + L"\\ovguard.log"), console_(console) {}
  void write(const std::string& where, const std::string& what) override {
    file_.write(where, what);
    if (console_) {
      std::printf("%s: %s\n", where.c_str(), what.c_str());
      std::fflush(stdout);
    }
  }

 private:
  static std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }
  Win32Log file_;
  bool console_;
};

struct Runtime {
  SERVICE_STATUS_HANDLE status = nullptr;
  HANDLE stop = nullptr;
  WinGuardService* service = nullptr;
};
Runtime runtime;

void report(DWORD state) {
  if (!runtime.status) return;
  SERVICE_STATUS s{};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SESSIONCHANGE : 0;
  s.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 5000;
  SetServiceStatus(runtime.status, &s);
}

DWORD WINAPI control(DWORD code, DWORD event, LPVOID data, LPVOID) {
  switch (code) {
    case SERVICE_CONTROL_STOP:
      report(SERVICE_STOP_PENDING);
      SetEvent(runtime.stop);
      return NO_ERROR;
    case SERVICE_CONTROL_SESSIONCHANGE:
      if (runtime.service && data)
        runtime.service->sessionChanged(event, static_cast<WTSSESSION_NOTIFICATION*>(data)->dwSessionId);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

int serve(bool development) {
  AnsiText text;
  GuardLog log(text, development);
  Win32Registry registry(text);
  Settings settings(registry, log);
  Win32BrowserPolicy policies(registry, log);
  SessionLauncher launcher(development);
  PasswordStore passwords;
  const std::wstring folder = programFolder();
  MachineWrites writes{[&](const std::string& name, const std::string& value) {
                         settings.SaveConfigValue("NetConfig", name, value);
                         return settings.GetConfigValue("NetConfig", name, "") == value;
                       },
                       [&](const std::vector<std::string>& fragments) { return policies.write(fragments); }};
  WinGuardService service(launcher, passwords, {folder + L"\\ovclient.exe", folder + L"\\ovcover.exe"},
                          std::move(writes), log);
  runtime.service = &service;
  report(SERVICE_RUNNING);
  log.write("ovguard", "started");
  service.run(runtime.stop);
  runtime.service = nullptr;
  log.write("ovguard", "stopped");
  return 0;
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
  runtime.status = RegisterServiceCtrlHandlerExW(kServiceName, control, nullptr);
  if (!runtime.status) return;
  report(SERVICE_START_PENDING);
  serve(false);
  report(SERVICE_STOPPED);
}

BOOL WINAPI consoleControl(DWORD) {
  SetEvent(runtime.stop);
  return TRUE;
}

// The installer's password, taken from the environment and removed there.
int setPassword() {
  wchar_t buf[1024];
  const DWORD n = GetEnvironmentVariableW(kPasswordVariable, buf, static_cast<DWORD>(std::size(buf)));
  SetEnvironmentVariableW(kPasswordVariable, nullptr);
  if (n == 0 || n >= std::size(buf)) {
    std::fputs("no password in OV_SECURITY_PASSWORD: the security password stays unset\n", stderr);
    return 1;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
  std::string password(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), password.data(), bytes, nullptr, nullptr);
  SecureZeroMemory(buf, sizeof buf);
  const bool ok = PasswordStore().set(password);
  SecureZeroMemory(password.data(), password.size());
  std::fputs(ok ? "the security password is set\n" : "the security password could not be stored\n", stderr);
  return ok ? 0 : 1;
}

// What the uninstaller cannot know: the hash and the browsers' policy
// entries the client asked for (the café's own entries stay).
int uninstall() {
  AnsiText text;
  GuardLog log(text, true);
  Win32Registry registry(text);
  const bool policies = Win32BrowserPolicy(registry, log).write({});
  const bool password = PasswordStore().clear();
  return policies && password ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"--set-password") return setPassword();
  if (mode == L"--clear-password") return PasswordStore().clear() ? 0 : 1;
  if (mode == L"--uninstall") return uninstall();
  runtime.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Only a development build has the switch: a customer who starts the
  // package's ovguard.exe by hand gets no guard of their own.
  if (mode == L"--console" && developmentBuild()) {
    SetConsoleCtrlHandler(consoleControl, TRUE);
    return serve(true);
  }
  if (!mode.empty()) {
    std::fputs("usage: ovguard.exe [--console | --set-password | --clear-password | --uninstall]\n", stderr);
    return 2;
  }
  wchar_t name[] = L"ovguard";
  SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fputs("ovguard.exe runs as a Windows service (or with --console for development)\n", stderr);
    return 1;
  }
  return 0;
}
