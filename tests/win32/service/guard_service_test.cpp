// ovguard.exe under Wine, in its development mode (--console: the client
// runs as the current user, since Wine's WTSQueryUserToken gives no user's
// token), with a stand-in client copied in as ovclient.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "guard/protocol.h"
#include "platform/ports/log.h"
#include "platform/win32/ansi_text.h"
#include "platform/win32/win32_registry.h"
#include "win32/win32_test_support.h"

namespace ov::win32 {
namespace {

using testing::helper;

struct NullLog : Log {
  void write(const std::string&, const std::string&) override {}
};

std::string readFile(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  CloseHandle(f);
  return text;
}

// Polls `done` (60 s at most: a hang fails, it is no timing).
bool waitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 1200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

// The files of the folder whose names start with `prefix`.
std::vector<std::wstring> filesStarting(const std::wstring& dir, const std::wstring& prefix) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\" + prefix + L"*.txt").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do out.push_back(dir + L"\\" + data.cFileName);
  while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

DWORD pidOf(const std::wstring& file, const std::wstring& prefix) {
  const auto name = file.substr(file.find_last_of(L'\\') + 1 + prefix.size());
  return static_cast<DWORD>(std::wcstoul(name.c_str(), nullptr, 10));
}

std::string machineSetting(const std::string& name) {
  AnsiText text;
  NullLog log;
  Win32Registry registry(text);
  Settings settings(registry, log);
  return settings.GetConfigValue("NetConfig", name, "");
}

void setMachineSetting(const std::string& name, const std::string& value) {
  AnsiText text;
  NullLog log;
  Win32Registry registry(text);
  Settings(registry, log).SaveConfigValue("NetConfig", name, value);
}

// Runs ovguard.exe with arguments and the environment's extra variables;
// its exit code.
long runGuard(const std::wstring& args, const wchar_t* name = nullptr, const wchar_t* value = nullptr) {
  if (name) SetEnvironmentVariableW(name, value);
  testing::Child child(helper(L"ovguard.exe"), args);
  if (name) SetEnvironmentVariableW(name, nullptr);
  return child.started ? child.exitCode(120000) : -2;
}

// ovguard.exe --console in a folder of its own with the stand-in as its
// client, its output in guard.log there; the service and everything it
// started end with the job at the end.
class RunningGuard {
 public:
  explicit RunningGuard(const wchar_t* mode, const wchar_t* password = L"") {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    dir_ = std::wstring(temp) + L"ov-guard-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++runs_);
    removeFolder();  // left by an earlier run with the same process id
    CreateDirectoryW(dir_.c_str(), nullptr);
    for (auto [from, to] : {std::pair{L"ovguard.exe", L"ovguard.exe"}, std::pair{L"ovcover.exe", L"ovcover.exe"},
                            std::pair{L"guard_standin.exe", L"ovclient.exe"}})
      CopyFileW(helper(from).c_str(), (dir_ + L"\\" + to).c_str(), FALSE);
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", dir_.c_str());
    SetEnvironmentVariableW(L"OV_STANDIN_MODE", mode);
    SetEnvironmentVariableW(L"OV_STANDIN_PASSWORD", password);
    job_ = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring logPath = dir_ + L"\\guard.log";
    output_ = CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          CREATE_ALWAYS, 0, nullptr);
    startService();
  }
  ~RunningGuard() {
    if (started_) {
      TerminateJobObject(job_, 1);
      WaitForSingleObject(pi_.hProcess, 10000);
      CloseHandle(pi_.hThread);
      CloseHandle(pi_.hProcess);
    }
    CloseHandle(job_);
    CloseHandle(output_);
    removeFolder();
  }
  // The service alone ends (what it started runs on) and starts again.
  void restartService() {
    TerminateProcess(pi_.hProcess, 1);
    WaitForSingleObject(pi_.hProcess, 10000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
    startService();
  }
  bool started() const { return started_; }
  const std::wstring& dir() const { return dir_; }
  std::string log() const { return readFile(dir_ + L"\\guard.log"); }

 private:
  void startService() {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = output_;
    const std::wstring program = dir_ + L"\\ovguard.exe";
    std::wstring line = L"\"" + program + L"\" --console";
    started_ = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                              dir_.c_str(), &si, &pi_);
    if (started_) {
      AssignProcessToJobObject(job_, pi_.hProcess);
      ResumeThread(pi_.hThread);
    }
  }
  void removeFolder() {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir_ + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do DeleteFileW((dir_ + L"\\" + data.cFileName).c_str());
      while (FindNextFileW(find, &data));
      FindClose(find);
    }
    RemoveDirectoryW(dir_.c_str());
  }

  static inline int runs_ = 0;
  std::wstring dir_;
  HANDLE job_ = nullptr;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

TEST(GuardService, StartsItsClientAndStartsItAgainAfterItIsKilled) {
  RunningGuard guard(L"beat");
  ASSERT_TRUE(guard.started());
  std::vector<std::wstring> clients;
  ASSERT_TRUE(waitUntil([&] { return !(clients = filesStarting(guard.dir(), L"client-")).empty(); })) << guard.log();
  EXPECT_EQ(readFile(clients[0]), "connected=1");
  const std::string start = guard.log();
  const auto note = start.find("development mode");
  ASSERT_NE(note, std::string::npos) << start;
  std::cout << "[ NOTE     ] ovguard " << start.substr(note, start.find('\n', note) - note) << "\n";
  // Its lock holds: the cover is gone before the client is killed.
  ASSERT_TRUE(waitUntil([&] { return guard.log().find("uncovered") != std::string::npos; })) << guard.log();
  const DWORD first = pidOf(clients[0], L"client-");
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, first);
  ASSERT_TRUE(process);
  TerminateProcess(process, 9);
  CloseHandle(process);
  ASSERT_TRUE(waitUntil([&] { return filesStarting(guard.dir(), L"client-").size() == 2; })) << guard.log();
  for (const auto& file : filesStarting(guard.dir(), L"client-")) {
    EXPECT_EQ(readFile(file), "connected=1");
  }
  // Covered from the end until the new client's lock holds.
  const std::string log = guard.log();
  const auto ended = log.find("ended (exit code 9): ended unasked");
  ASSERT_NE(ended, std::string::npos) << log;
  const auto covered = log.find(" covered", ended);
  EXPECT_LT(covered, log.find("client started", ended)) << log;
  EXPECT_TRUE(waitUntil([&] { return guard.log().find("uncovered", covered) != std::string::npos; })) << guard.log();
}

// A service that starts again (restarted, updated) replaces the client it
// finds in the session instead of starting a second one beside it.
TEST(GuardService, ReplacesAClientLeftFromBeforeItsStart) {
  RunningGuard guard(L"beat");
  ASSERT_TRUE(guard.started());
  std::vector<std::wstring> clients;
  ASSERT_TRUE(waitUntil([&] { return !(clients = filesStarting(guard.dir(), L"client-")).empty(); })) << guard.log();
  const DWORD old = pidOf(clients[0], L"client-");
  HANDLE oldClient = OpenProcess(SYNCHRONIZE, FALSE, old);
  ASSERT_TRUE(oldClient);
  guard.restartService();
  ASSERT_TRUE(waitUntil([&] { return filesStarting(guard.dir(), L"client-").size() == 2; })) << guard.log();
  EXPECT_EQ(WaitForSingleObject(oldClient, 0), WAIT_OBJECT_0) << "the old client still runs";
  CloseHandle(oldClient);
  EXPECT_NE(guard.log().find("left from before (process " + std::to_string(old) + ")"), std::string::npos)
      << guard.log();
}

// Only the process the service started may use its pipe: another process of
// the same user that opens it first is refused, and the client connects
// after it all the same.
TEST(GuardService, RefusesAnotherProcessOnTheClientsPipe) {
  setMachineSetting("left", "before");
  RunningGuard guard(L"late");
  ASSERT_TRUE(guard.started());
  std::string name;
  ASSERT_TRUE(waitUntil([&] { return !(name = readFile(guard.dir() + L"\\pipe.txt")).empty(); })) << guard.log();
  const std::wstring wide(name.begin(), name.end());
  HANDLE pipe = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const std::string frame = guard::encode({guard::MessageType::SaveMachineValue, 1, {"NetConfig", "left", "intruder"}});
  DWORD n = 0;
  WriteFile(pipe, frame.data(), static_cast<DWORD>(frame.size()), &n, nullptr);
  char answer[64];
  EXPECT_FALSE(ReadFile(pipe, answer, sizeof answer, &n, nullptr) && n > 0) << "the service answered a stranger";
  CloseHandle(pipe);
  EXPECT_EQ(machineSetting("left"), "before");
  EXPECT_NE(guard.log().find("refused a connection"), std::string::npos) << guard.log();

  CloseHandle(CreateFileW((guard.dir() + L"\\go.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  std::vector<std::wstring> late;
  ASSERT_TRUE(waitUntil([&] { return !(late = filesStarting(guard.dir(), L"late-")).empty(); })) << guard.log();
  EXPECT_EQ(readFile(late[0]), "save=1");
  EXPECT_EQ(machineSetting("left"), "secured");
}

// The security password through the service: right, wrong, none stored.
// Only a right one opens the network settings for the client.
TEST(GuardService, ChecksTheSecurityPasswordForItsClient) {
  struct Case {
    const wchar_t* stored;  // nullptr: none
    const wchar_t* typed;
    const char* expected;
  };
  const Case cases[] = {
      {L"s3cret pass", L"s3cret pass", "check=1 server=1"},
      {L"s3cret pass", L"s3cret", "check=0 server=0"},
      {nullptr, L"", "check=0 server=0"},
      {nullptr, L"s3cret pass", "check=0 server=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? "stored" : "none stored");
    SCOPED_TRACE(std::string(c.typed, c.typed + wcslen(c.typed)));
    if (c.stored)
      ASSERT_EQ(runGuard(L"--set-password", L"OV_SECURITY_PASSWORD", c.stored), 0);
    else
      ASSERT_EQ(runGuard(L"--clear-password"), 0);
    setMachineSetting("Server", "before");
    RunningGuard guard(L"password", c.typed);
    ASSERT_TRUE(guard.started());
    std::vector<std::wstring> results;
    ASSERT_TRUE(waitUntil([&] { return !(results = filesStarting(guard.dir(), L"password-")).empty(); }))
        << guard.log();
    EXPECT_EQ(readFile(results[0]), c.expected);
    EXPECT_EQ(machineSetting("Server"), std::string(c.expected) == "check=1 server=1" ? "standin-server" : "before");
  }
  EXPECT_EQ(runGuard(L"--clear-password"), 0);
}

}  // namespace
}  // namespace ov::win32
