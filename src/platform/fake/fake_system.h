/*
 * Declares the smaller in-memory fakes that tests configure through public fields and inspect
 * afterwards. Most fakes record each call as a short text in calls, and fields such as
 * failSnapshot, grantPrivilege or missing choose failure paths. The shell-window factory, its
 * collections and its browsers work together: the factory tracks live collections and raises
 * register and revoke events on them, and navigate on a browser runs whatever hook was set.
 */
#pragma once
// The smaller fakes: processes, power, hook library, system facts, the log,
// the document loader and the shell's browser windows.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ports/hook_library.h"
#include "platform/ports/log.h"
#include "platform/ports/power.h"
#include "platform/ports/processes.h"
#include "platform/ports/shell_windows.h"
#include "platform/ports/system_info.h"
#include "platform/ports/xml_loader.h"

namespace ov::fake {

class FakeProcesses : public Processes {
 public:
  // Returns a copy of processes, or nothing while failSnapshot is set.
  std::optional<std::vector<ProcessEntry>> snapshot() override;
  std::uint32_t openProcess(ProcessId pid) override;
  bool enableDebugPrivilege(bool enable) override;
  bool terminate(ProcessId pid, std::uint32_t exitCode) override;
  bool waitForExit(ProcessId pid, int ms) override;
  ProcessId start(const std::string& path, ShowStyle style) override;
  // Whether the pid is still in processes; openProcess and waitForExit use it.
  bool running(ProcessId pid) const;

  std::vector<ProcessEntry> processes;  // in enumeration order
  bool failSnapshot = false;
  bool refuseDebugPrivilege = false;
  std::vector<std::string> calls;  // "terminate 12 0", "wait 12 300", "start path 3", "debug 1"
  // Runs inside waitForExit before the result is decided.
  std::function<void(ProcessId, int)> onWait;  // e.g. the process ends while waited for
  // Each start takes the next pid from here, starting at 5000.
  ProcessId nextPid = 5000;
};

class FakePower : public Power {
 public:
  void setNormalPriority() override { calls.push_back("priority"); }
  bool enableShutdownPrivilege() override {
    calls.push_back("privilege");
    // Recorded before grantPrivilege decides the result.
    return grantPrivilege;
  }
  bool exitWindows(unsigned flags) override {
    calls.push_back("exit " + std::to_string(flags));
    return acceptExit;
  }
  std::vector<std::string> calls;
  bool grantPrivilege = true;
  bool acceptExit = true;
};

// Records every call in order; `missing` makes calls throw as if the library
// or that function were absent.
class FakeHookLibrary : public HookLibrary {
 public:
  void P95() override { call("P95"); }
  void SetShellHook(Hwnd w) override { call("SetShellHook " + std::to_string(w)); }
  void SetCBTHook(Hwnd w) override { call("SetCBTHook " + std::to_string(w)); }
  void UnsetCBTHook() override { call("UnsetCBTHook"); }
  void UnsetShellHook() override { call("UnsetShellHook"); }
  void goOnline() override { call("goOnline"); }
  void SetKeyboardHook(ThreadId t) override { call("SetKeyboardHook " + std::to_string(t)); }
  void SetSaverHook() override { call("SetSaverHook"); }
  void UnsetSaverHook() override { call("UnsetSaverHook"); }
  void UnsetKeyboardHook() override { call("UnsetKeyboardHook"); }

  std::vector<std::string> calls;
  // Checked before missingFunctions, so it makes every call throw.
  bool missing = false;               // the whole library
  std::set<std::string> missingFunctions;

 private:
  void call(const std::string& c);
};

class FakeSystemInfo : public SystemInfo {
 public:
  std::uint32_t platformId() override { return platform; }
  std::optional<std::string> computerName() override { return computer; }
  std::string programFolder() override { return folder; }
  std::string currentDirectory() override { return cwd; }
  // Fixed values, so tests can expect them.
  ProcessId processId() override { return 4242; }
  ThreadId uiThreadId() override { return 77; }
  bool setScreenSaverRunning(bool running) override {
    calls.push_back(std::string("screensaver ") + (running ? "1" : "0"));
    return true;
  }
  bool registerServiceProcess(ProcessId pid, int type) override {
    calls.push_back("service " + std::to_string(pid) + " " + std::to_string(type));
    return true;
  }
  // false acts as a second running instance.
  bool claimSingleInstance() override { return firstInstance; }

  std::uint32_t platform = kPlatformNT;
  // Set to nullopt to act as if the name could not be read.
  std::optional<std::string> computer = std::string("PC-07");
  std::string folder = "/opt/ovclient";
  std::string cwd = "/home/customer";
  bool firstInstance = true;
  std::vector<std::string> calls;
};

class FakeLog : public Log {
 public:
  void write(const std::string& where, const std::string& what) override {
    lines.push_back(where + ": " + what);
  }
  bool contains(const std::string& part) const;
  std::vector<std::string> lines;
};

// Loads complete only when the test says so.
class FakeXmlLoader : public XmlLoader {
 public:
  void load(const std::string& url, std::function<void(bool, std::string)> done) override {
    pending.push_back({url, std::move(done)});
  }
  // Completes the oldest pending load.
  void complete(bool ok, const std::string& body);
  struct Pending {
    std::string url;
    std::function<void(bool, std::string)> done;
  };
  std::vector<Pending> pending;
  std::vector<std::string> urls() const;
};

class FakeShellBrowser : public ShellBrowser {
 public:
  explicit FakeShellBrowser(Hwnd h) : hwnd(h) {}
  Hwnd handle() const override { return hwnd; }
  // Replaces any earlier hook; passing null removes it.
  void setBeforeNavigate(std::function<void(const std::string&, bool*)> h) override { handler = std::move(h); }
  // Returns true when the navigation was cancelled.
  bool navigate(const std::string& url);
  Hwnd hwnd;
  std::function<void(const std::string&, bool*)> handler;
};

class FakeShellWindows;

class FakeShellWindowsFactory : public ShellWindowsFactory {
 public:
  std::unique_ptr<ShellWindows> create() override;
  // Opens a browser window: every live collection hears of it.
  std::shared_ptr<FakeShellBrowser> openBrowser(Hwnd h);
  // Tells every live collection that the cookie was revoked.
  void closeBrowser(std::int32_t cookie);
  int created = 0;
  // Collections register themselves in create and leave in their destructor.
  std::vector<FakeShellWindows*> live;

 private:
  // Cookies start at 1 and grow by one with each opened browser.
  std::int32_t nextCookie_ = 1;
};

class FakeShellWindows : public ShellWindows {
 public:
  explicit FakeShellWindows(FakeShellWindowsFactory& f) : factory_(f) {}
  ~FakeShellWindows() override;
  void setHandlers(std::function<void(std::int32_t)> registered,
                   std::function<void(std::int32_t)> revoked) override {
    registered_ = std::move(registered);
    revoked_ = std::move(revoked);
  }
  // Non-null only while openBrowser is notifying this collection.
  std::shared_ptr<ShellBrowser> item() override { return current_; }

 private:
  friend class FakeShellWindowsFactory;
  FakeShellWindowsFactory& factory_;
  std::function<void(std::int32_t)> registered_, revoked_;
  std::shared_ptr<FakeShellBrowser> current_;
};

}  // namespace ov::fake
