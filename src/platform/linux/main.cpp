// ovclient: the workstation client on a Linux desktop.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app.h"
#include "app/exit_codes.h"
#include "platform/build_mode/build_mode.h"
#include "platform/linux/desktop_window_system.h"
#include "platform/linux/local_guard.h"
#include "platform/linux/screen_lock.h"
#include "platform/posix/dl_hook_library.h"
#include "platform/posix/guard_client.h"
#include "platform/posix/machine_settings_check.h"
#include "platform/posix/logind_power.h"
#include "platform/posix/posix_system_info.h"
#include "platform/posix/proc_processes.h"
#include "platform/posix/sqlite_registry.h"
#include "platform/posix/syslog_log.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_tcp_socket.h"
#include "platform/qt/qt_ui.h"
#include "platform/qt/qt_xml_loader.h"

namespace {

// Linux has no shell collection of web browser windows to watch.
class NoShellWindows : public ov::ShellWindowsFactory {
 public:
  std::unique_ptr<ov::ShellWindows> create() override { return nullptr; }
};

// The variables a development build takes from its environment. The
// package's build drops them before anything reads them, together with the
// browser engine's own debugging switch: the customer owns the environment.
void dropDevelopmentVariables() {
  if (ov::developmentBuild()) return;
  for (const char* name : {"OV_REGISTRY_DIR", "OV_LOG_FILE", "OV_LOGIND_BUS", "QTWEBENGINE_REMOTE_DEBUGGING",
                           "QTWEBENGINE_CHROMIUM_FLAGS"})
    unsetenv(name);
}

// The set-group-id bit of the installed program made the kernel mark this
// process non-dumpable from its exec on, before any other process of the
// customer's could attach to it; it stays so. The group itself is of no use
// here: files are made with the user's own group.
void dropSetGroupId() {
  const gid_t gid = getgid();
  if (getegid() != gid && setresgid(gid, gid, gid) != 0) {
    std::fprintf(stderr, "ovclient: cannot give up the program's group\n");
    std::exit(1);
  }
}

// The channel the guard service handed this process (the guard client);
// a development build started without one (the demo, the client's own
// tests) keeps the same rules in its own process.
std::unique_ptr<ov::Guard> makeGuard(int channel, ov::GuardClient*& client, ov::Registry& registry,
                                     const std::string& registryDirectory, ov::EventLoop& loop, ov::Log& log,
                                     QObject* parent) {
  client = nullptr;
  if (ov::developmentBuild() && channel < 0)
    return std::make_unique<ov::LocalGuard>(registry, registryDirectory, loop, log);
  auto guard = std::make_unique<ov::GuardClient>(channel, loop, log);
  client = guard.get();
  if (channel < 0) return guard;
  auto* notifier = new QSocketNotifier(channel, QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, [client = client] { client->processIncoming(); });
  client->onSocketChanged([notifier](int fd) {
    if (fd < 0) notifier->setEnabled(false);
  });
  return guard;
}

// Tells the guard service several times a second, and at once when it
// changes, what the lock says and in which state the workstation is:
// silence, or a lock that does not hold while locked, makes the service
// cover the display and replace this process. The service's cover keeps the
// grabs until the lock is up and waits for them, then hands them over.
void startHeartbeat(ov::GuardClient* client, ov::App& app, ov::ScreenLock& lock, QObject* parent) {
  if (!client) return;
  using Report = ov::GuardClient::LockReport;
  auto last = std::make_shared<std::pair<int, Report>>(0, Report::NotHeld);
  auto report = [client, &app, &lock, last](bool always) {
    const Report now = lock.holds() ? Report::Holds : lock.waitingForGrabs() ? Report::WaitingForGrabs : Report::NotHeld;
    const std::pair<int, Report> said{app.session().wsState, now};
    if (!always && said == *last) return;
    *last = said;
    client->reportLock(said.first, said.second);
  };
  client->onCoverWindows([&lock](const std::vector<std::uint32_t>& windows) {
    lock.guardWindows(std::vector<xcb_window_t>(windows.begin(), windows.end()));
  });
  client->onTakeGrabs([&lock] { lock.takeGrabsFromGuard(); });
  lock.onChange([report] { report(false); });
  auto* timer = new QTimer(parent);
  timer->setInterval(200);
  QObject::connect(timer, &QTimer::timeout, [report] { report(true); });
  timer->start();
  report(true);
}

// Signals arrive through a pipe so that they are handled on the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  const char byte = static_cast<char>(number);
  [[maybe_unused]] auto n = write(signalPipe[1], &byte, 1);
}

// SIGTERM (the system or a task manager) closes like unload mode 3, SIGHUP
// (the desktop session ends) like mode 2; both run the unload that restores
// the desktop. The process then ends with 128 + the signal's number, not with
// the code of a clean close, so that the supervisor starts the client again
// unless the desktop session itself is ending.
void watchSignals(ov::App& app, QObject* parent) {
  if (pipe(signalPipe) != 0) return;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, onSignal);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
    char byte = 0;
    if (read(signalPipe[0], &byte, 1) != 1) return;
    bool cancel = false;
    app.mainWindow().onQueryUnload(&cancel, byte == SIGHUP ? 2 : 3);
    if (cancel) return;
    app.mainWindow().setExitCode(ov::kExitSignalBase + byte);
    app.mainWindow().unload();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // No other process of the customer's may read or steer this one.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  dropSetGroupId();
  const int guardChannel = ov::GuardClient::takeChannelFromEnvironment();
  dropDevelopmentVariables();
  // The display is covered first, before the toolkit and the browser engine
  // start: that takes most of a start's time. Without a display there is
  // nothing to lock, and the program ends.
  std::unique_ptr<ov::x11::X11WindowSystem> x11;
  try {
    x11 = std::make_unique<ov::x11::X11WindowSystem>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ovclient: %s\n", e.what());
    return 1;
  }
  const xcb_window_t firstCover = ov::ScreenLock::coverAtOnce(*x11);
  ov::qt::prepareApplication();
  QApplication qapp(argc, argv);

  ov::SyslogLog log(ov::SyslogLog::fileFromEnvironment());
  ov::PosixSystemInfo system;
  const std::string machineDirectory = ov::SqliteRegistry::directoryFromEnvironment();
  ov::SqliteRegistry sqliteRegistry(machineDirectory, ov::SqliteRegistry::userDirectoryFromEnvironment(), log);
  ov::WithoutMachineHive refusedMachineHive(sqliteRegistry);
  ov::Registry* registry = &sqliteRegistry;
  const std::string problem = ov::machineSettingsProblem(machineDirectory, ov::developmentBuild() ? getuid() : 0);
  if (!problem.empty()) {
    log.write("settings", "the machine settings are not used: " + problem);
    registry = &refusedMachineHive;
  }
  ov::qt::QtEventLoop loop;
  ov::qt::QtTcpSocket socket;
  ov::qt::QtScreen screen;
  ov::qt::QtUi ui(screen, system.programFolder());
  ui.setLog(&log);
  // The lock covers the whole desktop and holds the keyboard and pointer:
  // it takes over the first cover and grabs now, before the browser engine
  // starts for the pages.
  ov::ScreenLock screenLock(*x11, log, firstCover);
  if (guardChannel >= 0) {
    screenLock.keepCoverIfKilled();
    screenLock.leaveGuardsCover();
  }
  loop.setBeforeExit([&screenLock] { screenLock.beforeExit(); });
  ui.setScreenCover(&screenLock);
  qapp.installNativeEventFilter(&screenLock);
  screenLock.engage(nullptr);
  ov::qt::QtXmlLoader xml;
  ov::DesktopWindowSystem windows(*x11, screen);
  ov::PosixProcesses processes;
  // OV_LOGIND_BUS names another bus for logind (a stand-in under test); the
  // system bus otherwise.
  const char* logindBus = std::getenv("OV_LOGIND_BUS");
  ov::LogindPower power(logindBus ? logindBus : "", &log);
  ov::DlHookLibrary hooks(system.programFolder() + "/hook.so");
  NoShellWindows shellWindows;
  ov::GuardClient* guardClient = nullptr;
  auto guard = makeGuard(guardChannel, guardClient, *registry, machineDirectory, loop, log, &qapp);

  ov::Platform platform{loop, socket, *registry, windows, ui, shellWindows, xml, processes, power, hooks, system, log, *guard};
  ov::App app(platform);
  ui.setWorkstationName([&app] { return app.globals().WorkstationName; });

  // The hook library's notifications come from its own thread through a
  // queue in this process; they are handled here, on the event loop.
  QSocketNotifier hookEvents(hooks.notificationFd(), QSocketNotifier::Read);
  QObject::connect(&hookEvents, &QSocketNotifier::activated, [&] {
    hooks.deliverNotifications([&](ov::Hwnd target, std::uint32_t message, ov::Hwnd window) {
      if (!ov::qt::programEnding()) x11->dispatchHookNotification(target, message, window);
    });
  });
  // Events that xcb read while waiting for a reply never make the socket
  // readable again: handle them whenever the loop is about to wait. That
  // look costs no system call; the socket itself wakes the loop for the rest.
  QSocketNotifier x11Events(x11->fileDescriptor(), QSocketNotifier::Read);
  QObject::connect(&x11Events, &QSocketNotifier::activated, [&] {
    if (!ov::qt::programEnding()) x11->processPendingEvents();
  });
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
    if (!ov::qt::programEnding()) x11->processQueuedEvents();
  });
  watchSignals(app, &qapp);
  startHeartbeat(guardClient, app, screenLock, &qapp);

  app.Main();
  return qapp.exec();
}
