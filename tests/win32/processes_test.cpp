// Processes, the machine and its power through Win32, under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fake/fake_system.h"
#include "platform/win32/win32_log.h"
#include "platform/win32/win32_power.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_system_info.h"
#include "win32_test_support.h"

namespace ov::win32 {
namespace {

using testing::Child;
using testing::helper;

// Takes a fresh snapshot on every call and scans it for the pid. A snapshot that yields nothing
// gives false, the same answer as an absent pid. `exe` is written only on a match and is left as
// it was otherwise.
bool listed(Win32Processes& processes, ProcessId pid, std::string* exe = nullptr) {
  const auto all = processes.snapshot();
  if (!all) return false;
  for (const auto& p : *all)
    if (p.pid == pid) {
      if (exe) *exe = p.exe;
      return true;
    }
  return false;
}

// Folds case byte by byte, so two paths that differ only in letter case compare equal. The cast
// through unsigned char keeps bytes above 0x7F from reaching std::tolower as negative values,
// which the language leaves undefined.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// start returns a process id, or 0 when nothing could be started; the last two checks show 0 for
// an empty path and for a file that does not exist.
TEST(Win32Processes, AStartedProgramIsListedWithItsFullPathAndEnded) {
  AnsiText text;
  Win32Processes processes(text);
  const std::string path = text.fromWide(helper(L"ov_sleeper.exe"));
  const ProcessId pid = processes.start(path, ShowStyle::Normal);
  ASSERT_NE(pid, 0u);
  std::string exe;
  ASSERT_TRUE(listed(processes, pid, &exe));
  EXPECT_EQ(lower(exe), lower(path));
  EXPECT_NE(processes.openProcess(pid), 0u);
  // openProcess keeps one handle per pid and hands back that same value each time, so callers must
  // not close it themselves.
  EXPECT_EQ(processes.openProcess(pid), processes.openProcess(pid));  // one handle per process
  // A timeout of 0 makes waitForExit a poll. It gives false while the process still runs.
  EXPECT_FALSE(processes.waitForExit(pid, 0));

  EXPECT_TRUE(processes.terminate(pid, 1));
  EXPECT_TRUE(processes.waitForExit(pid, 10000));
  // Once the process has exited, a new snapshot no longer holds its pid.
  EXPECT_FALSE(listed(processes, pid));
  EXPECT_EQ(processes.start("", ShowStyle::Normal), 0u);
  EXPECT_EQ(processes.start(path + ".missing", ShowStyle::Normal), 0u);
}

TEST(Win32Processes, NeverEndsItselfTheSystemItsParentsOrTheDesktop) {
  AnsiText text;
  Win32Processes processes(text);
  // Each refusal comes back as false, not as a failed attempt. Windows gives ids 0 and 4 to its
  // idle and System processes.
  EXPECT_FALSE(processes.terminate(GetCurrentProcessId(), 1));
  EXPECT_FALSE(processes.terminate(0, 1));
  EXPECT_FALSE(processes.terminate(4, 1));
  // The desktop's own process: under Wine the desktop process, named like the shell.
  const ProcessId desktop = Win32Processes::desktopOwner();
  ASSERT_NE(desktop, 0u);
  EXPECT_FALSE(processes.terminate(desktop, 1));
  // Still being listed shows that the refusal really left the desktop process alone.
  EXPECT_TRUE(listed(processes, desktop));
  // A child of ours asked to end us (its parent) and itself refuses both.
  Child child(helper(L"ov_sleeper.exe"), L"end-parent");
  ASSERT_TRUE(child.started);
  // The 20-second bound turns a hang into a failure. The message maps each nonzero exit code to
  // what the child saw.
  EXPECT_EQ(child.exitCode(20000), 0) << "1: ended itself, 2: ended its parent, 3: no parent seen";
}

TEST(Win32Processes, AProcessThatEndedCountsAsEnded) {
  AnsiText text;
  Win32Processes processes(text);
  Child child(helper(L"ov_sleeper.exe"));
  ASSERT_TRUE(child.started);
  const ProcessId pid = child.pi.dwProcessId;
  // The child is ended and reaped outside Win32Processes. waitForExit therefore meets a pid whose
  // process is already gone, and must still report true within 100 ms. started is cleared because
  // its handles were closed here.
  TerminateProcess(child.pi.hProcess, 0);
  ASSERT_EQ(WaitForSingleObject(child.pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(child.pi.hProcess);
  CloseHandle(child.pi.hThread);
  child.started = false;
  EXPECT_TRUE(processes.waitForExit(pid, 100));
}

TEST(Win32SystemInfo, NamesTheMachineAndTheProgramFolder) {
  AnsiText text;
  Win32SystemInfo info(text, L"Local\\OrvaneTests-names");
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  // GetComputerNameW sets size to the number of characters without the terminator, so {name, size}
  // spans exactly the name.
  ASSERT_TRUE(GetComputerNameW(name, &size));
  EXPECT_EQ(info.computerName(), text.fromWide({name, size}));
  EXPECT_EQ(info.platformId(), kPlatformNT);
  EXPECT_EQ(lower(info.programFolder()), lower(text.fromWide(testing::testFolder())));
  EXPECT_EQ(info.processId(), GetCurrentProcessId());
  EXPECT_EQ(info.uiThreadId(), GetCurrentThreadId());
  // Registering as a service process is refused even for the program's own pid.
  EXPECT_FALSE(info.registerServiceProcess(info.processId(), 1));
}

TEST(Win32SystemInfo, OneCopyPerSessionThroughANamedMutex) {
  AnsiText text;
  const wchar_t* name = L"Local\\OrvaneTests-single";
  auto first = std::make_unique<Win32SystemInfo>(text, name);
  EXPECT_TRUE(first->claimSingleInstance());
  EXPECT_TRUE(first->claimSingleInstance());  // the holder asking again
  Win32SystemInfo second(text, name);
  EXPECT_FALSE(second.claimSingleInstance());
  first.reset();  // the first copy ended
  Win32SystemInfo third(text, name);
  EXPECT_TRUE(third.claimSingleInstance());
}

TEST(Win32Power, FlagsAndRefusalsAreReported) {
  // Power-off plus force sets both force flags. When reboot and shutdown are both given, only
  // SHUTDOWN_RESTART comes out. No bits give 0.
  EXPECT_EQ(shutdownFlags(kExitShutdown), static_cast<unsigned long>(SHUTDOWN_POWEROFF));
  EXPECT_EQ(shutdownFlags(kExitPowerOff | kExitForce),
            static_cast<unsigned long>(SHUTDOWN_POWEROFF | SHUTDOWN_FORCE_OTHERS | SHUTDOWN_FORCE_SELF));
  EXPECT_EQ(shutdownFlags(kExitReboot | kExitShutdown), static_cast<unsigned long>(SHUTDOWN_RESTART));
  EXPECT_EQ(shutdownFlags(0), 0ul);
  fake::FakeLog log;
  Win32Power power(log);
  // An exit with no flags is refused without touching the machine.
  EXPECT_FALSE(power.exitWindows(0));
  power.setNormalPriority();
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
  // Outside Wine, the privilege and reboot steps below would act on the real machine.
  if (!testing::underWine()) GTEST_SKIP() << "would switch this machine off";
  EXPECT_TRUE(power.enableShutdownPrivilege());
  // Wine does not switch a machine off: its InitiateShutdownW refuses, and the refusal is logged.
  EXPECT_FALSE(power.exitWindows(kExitReboot));
  EXPECT_TRUE(log.contains("restart refused")) << "Wine accepted the restart";
}

TEST(Win32Log, LinesGoToTheFileWhichStaysSmall) {
  AnsiText text;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("ovlog-" + std::to_string(GetCurrentProcessId()));
  // The folder is removed first, so for the first line to land the log must create the folder
  // itself.
  std::filesystem::remove_all(dir);
  const std::wstring file = (dir / "ovclient.log").wstring();
  {
    Win32Log log(text, file, 100);
    log.write("link", "connect refused");
    std::string content;
    {
      std::ifstream in(std::filesystem::path(file), std::ios::binary);  // closed again: Windows renames no open file
      content.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Lines are written as "tag: text" ending in CRLF.
    EXPECT_NE(content.find("link: connect refused\r\n"), std::string::npos) << content;
    // Each of these lines is at least 25 bytes, so five of them pass the 100-byte limit however
    // the log prefixes them. That forces a rotation to ".old" and leaves the current file at most
    // 100 bytes.
    for (int i = 0; i < 5; ++i) log.write("power", "shutdown refused");
    EXPECT_TRUE(std::filesystem::exists(file + L".old"));
    EXPECT_LE(std::filesystem::file_size(file), 100u);
  }
  std::filesystem::remove_all(dir);
  EXPECT_NE(Win32Log::defaultFile().find(L"\\Orvane\\ovclient.log"), std::wstring::npos);
}

}  // namespace
}  // namespace ov::win32
