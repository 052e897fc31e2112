/*
 * Implements the smaller fakes. Processes live in one vector that terminate and start edit, and
 * most calls append a text line to calls for the test to check. The shell factory keeps a list of
 * live collections, so opening or closing a browser notifies each of them. Hook calls throw
 * HookLibraryError when the library, or the named function, is marked missing.
 */
#include "platform/fake/fake_system.h"

#include <algorithm>

namespace ov::fake {

std::optional<std::vector<ProcessEntry>> FakeProcesses::snapshot() {
  if (failSnapshot) return std::nullopt;
  return processes;
}

std::uint32_t FakeProcesses::openProcess(ProcessId pid) {
  // The handle is 0x100 plus the pid, so pid 12 gives 268; a pid that is not running gives 0.
  return running(pid) ? 0x100 + pid : 0;
}

bool FakeProcesses::enableDebugPrivilege(bool enable) {
  calls.push_back(std::string("debug ") + (enable ? "1" : "0"));
  // The call is recorded even when it is refused.
  return !refuseDebugPrivilege;
}

bool FakeProcesses::terminate(ProcessId pid, std::uint32_t exitCode) {
  calls.push_back("terminate " + std::to_string(pid) + " " + std::to_string(exitCode));
  auto it = std::find_if(processes.begin(), processes.end(), [&](auto& p) { return p.pid == pid; });
  // An unknown pid is recorded and reports failure.
  if (it == processes.end()) return false;
  processes.erase(it);
  return true;
}

bool FakeProcesses::waitForExit(ProcessId pid, int ms) {
  calls.push_back("wait " + std::to_string(pid) + " " + std::to_string(ms));
  // onWait runs before the check, so a test can end the process during the wait and get true.
  if (onWait) onWait(pid, ms);
  return !running(pid);
}

ProcessId FakeProcesses::start(const std::string& path, ShowStyle style) {
  calls.push_back("start " + path + " " + std::to_string(static_cast<int>(style)));
  ProcessId pid = nextPid++;
  processes.push_back({path, pid});
  return pid;
}

bool FakeProcesses::running(ProcessId pid) const {
  return std::any_of(processes.begin(), processes.end(), [&](auto& p) { return p.pid == pid; });
}

void FakeHookLibrary::call(const std::string& c) {
  // The function name is the text before the first space; a throwing call is not recorded.
  std::string fn = c.substr(0, c.find(' '));
  if (missing) throw HookLibraryError("hook library not found");
  if (missingFunctions.count(fn)) throw HookLibraryError("hook function not found: " + fn);
  calls.push_back(c);
}

bool FakeLog::contains(const std::string& part) const {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

void FakeXmlLoader::complete(bool ok, const std::string& body) {
  // With no pending load this does nothing.
  if (pending.empty()) return;
  auto p = std::move(pending.front());
  pending.erase(pending.begin());
  p.done(ok, body);
}

std::vector<std::string> FakeXmlLoader::urls() const {
  std::vector<std::string> out;
  for (auto& p : pending) out.push_back(p.url);
  return out;
}

bool FakeShellBrowser::navigate(const std::string& url) {
  bool cancel = false;
  // Without a handler nothing cancels, so it returns false.
  if (handler) handler(url, &cancel);
  return cancel;
}

std::unique_ptr<ShellWindows> FakeShellWindowsFactory::create() {
  ++created;
  auto sw = std::make_unique<FakeShellWindows>(*this);
  live.push_back(sw.get());
  return sw;
}

std::shared_ptr<FakeShellBrowser> FakeShellWindowsFactory::openBrowser(Hwnd h) {
  auto b = std::make_shared<FakeShellBrowser>(h);
  std::int32_t cookie = nextCookie_++;
  // Iterates over a copy because a handler may create or destroy collections and change live.
  auto collections = live;
  for (FakeShellWindows* sw : collections) {
    // current_ is set only for the duration of the callback, so item() returns the new browser
    // then and null at any other time.
    sw->current_ = b;
    if (sw->registered_) sw->registered_(cookie);
    sw->current_.reset();
  }
  return b;
}

void FakeShellWindowsFactory::closeBrowser(std::int32_t cookie) {
  auto collections = live;
  for (FakeShellWindows* sw : collections)
    if (sw->revoked_) sw->revoked_(cookie);
}

FakeShellWindows::~FakeShellWindows() {
  auto& l = factory_.live;
  // Unregisters so the factory stops notifying a destroyed collection.
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

}  // namespace ov::fake
