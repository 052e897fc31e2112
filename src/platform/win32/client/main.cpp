// ovclient.exe: the workstation client on a Windows desktop. The guard
// service starts it in the session and hands it a named pipe; the lock's
// covers go up before anything else, and the service hears several times a
// second whether they hold.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "app/app.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/client/tracked_hooks.h"
#include "platform/win32/client/win32_xml_loader.h"
#include "platform/win32/ui/lock_cover.h"
#include "platform/win32/ui/win32_ui.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_guard_client.h"
#include "platform/win32/win32_hook_library.h"
#include "platform/win32/win32_log.h"
#include "platform/win32/win32_power.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_system_info.h"
#include "platform/win32/win32_tcp_socket.h"
#include "platform/win32/win32_window_system.h"

namespace {

// Windows' shell collection of browser windows is watched by the policies
// of the service, not here.
class NoShellWindows : public ov::ShellWindowsFactory {
 public:
  std::unique_ptr<ov::ShellWindows> create() override { return nullptr; }
};

// The lock holds while engaged on every monitor with the keyboard hook in
// place; silence, or a lock that does not hold while locked, makes the
// service cover the session and replace this process.
constexpr int kHeartbeatMs = 200;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The web view and the dialogs draw at the monitors' own scale.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ov::win32::AnsiText text;
  ov::win32::Win32Log log(text);
  // The covers first: a freshly started client holds the screen before
  // any page, any connection, any setting.
  ov::win32::LockCover cover;
  cover.engage(nullptr);

  ov::win32::Win32EventLoop loop;
  auto guard = ov::makeWin32Guard(loop, log);
  ov::win32::Win32SystemInfo system(text);
  ov::win32::Win32Registry registry(text);
  ov::win32::Win32TcpSocket socket(loop, text);
  ov::win32::Win32WindowSystem windows(text);
  const std::wstring programFolder = text.toWide(system.programFolder());
  ov::win32::Win32Ui ui(text, programFolder, cover);
  ui.setLog(&log);
  ov::win32::Win32XmlLoader xml(loop, text);
  ov::win32::Win32Processes processes(text);
  ov::win32::Win32Power power(log);
  ov::win32::Win32HookLibrary hookLibrary(programFolder + L"\\hook.dll");
  ov::win32::TrackedHooks hooks(hookLibrary);
  cover.setKeyboardHeld([&hooks] { return hooks.keyboardHooked(); });
  NoShellWindows shellWindows;

  ov::Platform platform{loop, socket, registry, windows, ui, shellWindows, xml, processes, power, hooks, system, log, *guard};
  ov::App app(platform);
  ui.setWorkstationName([&app] { return app.globals().WorkstationName; });
  auto heartbeat = loop.createTimer(kHeartbeatMs, [&] { guard->reportLock(app.session().wsState, cover.holds()); });
  heartbeat->setEnabled(true);

  app.Main();
  const int code = loop.run();
  CoUninitialize();
  return code;
}
