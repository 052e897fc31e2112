#include "platform/win32/win32_processes.h"

#include <tlhelp32.h>

#include <algorithm>
#include <unordered_map>

namespace ov::win32 {
namespace {

constexpr std::size_t kMaxOpenHandles = 32;
constexpr ProcessId kSystemProcess = 4;

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

// Parent of each process, from one snapshot.
std::unordered_map<ProcessId, ProcessId> parents() {
  std::unordered_map<ProcessId, ProcessId> out;
  Handle snap{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snap.h == INVALID_HANDLE_VALUE) {
    snap.h = nullptr;
    return out;
  }
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap.h, &e); ok; ok = Process32NextW(snap.h, &e))
    out[e.th32ProcessID] = e.th32ParentProcessID;
  return out;
}

// Creation time of a process; 0 when it cannot be asked.
ULONGLONG startTime(ProcessId pid) {
  Handle p{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!p.h || !GetProcessTimes(p.h, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

bool setPrivilege(const wchar_t* name, bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  bool ok = LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid) &&
            AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) &&
            GetLastError() != ERROR_NOT_ALL_ASSIGNED;  // "succeeds" without the privilege
  CloseHandle(token);
  return ok;
}

Win32Processes::~Win32Processes() {
  for (auto& [pid, h] : handles_) CloseHandle(h);
}

std::string Win32Processes::imagePath(ProcessId pid, const wchar_t* shortName) {
  Handle p{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
  if (p.h) {
    wchar_t buf[MAX_PATH * 4];
    DWORD size = static_cast<DWORD>(std::size(buf));
    if (QueryFullProcessImageNameW(p.h, 0, buf, &size)) return text_.fromWide({buf, size});
  }
  return text_.fromWide(shortName);
}

std::optional<std::vector<ProcessEntry>> Win32Processes::snapshot() {
  Handle snap{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (snap.h == INVALID_HANDLE_VALUE) {
    snap.h = nullptr;
    return std::nullopt;
  }
  std::vector<ProcessEntry> out;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap.h, &e); ok; ok = Process32NextW(snap.h, &e)) {
    if (e.th32ProcessID == 0) continue;  // the idle process has no program
    out.push_back({imagePath(e.th32ProcessID, e.szExeFile), e.th32ProcessID});
  }
  return out;
}

std::uint32_t Win32Processes::openProcess(ProcessId pid) {
  // Drop handles of processes that ended, and the oldest beyond the limit.
  for (auto it = handleOrder_.begin(); it != handleOrder_.end();) {
    HANDLE h = handles_[*it];
    if (WaitForSingleObject(h, 0) == WAIT_OBJECT_0 || handleOrder_.size() > kMaxOpenHandles) {
      CloseHandle(h);
      handles_.erase(*it);
      it = handleOrder_.erase(it);
    } else {
      ++it;
    }
  }
  if (auto it = handles_.find(pid); it != handles_.end())
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(it->second));
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
  if (!h) return 0;
  handles_[pid] = h;
  handleOrder_.push_back(pid);
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h));
}

bool Win32Processes::enableDebugPrivilege(bool enable) { return setPrivilege(L"SeDebugPrivilege", enable); }

std::vector<ProcessId> Win32Processes::ancestry() {
  const auto parentOf = parents();
  std::vector<ProcessId> chain{GetCurrentProcessId()};
  ULONGLONG childStart = startTime(chain.back());
  for (int depth = 0; depth < 64; ++depth) {
    auto it = parentOf.find(chain.back());
    if (it == parentOf.end() || it->second == 0) break;
    const ProcessId parent = it->second;
    const ULONGLONG parentStart = startTime(parent);
    // A parent cannot be younger than its child: then the number is another's now.
    if (parentStart == 0 || (childStart != 0 && parentStart > childStart)) break;
    if (std::find(chain.begin(), chain.end(), parent) != chain.end()) break;
    chain.push_back(parent);
    childStart = parentStart;
  }
  return chain;
}

// The process behind the desktop window itself. On Windows that is a system
// process that refuses anyway. Under Wine it is the desktop process, which
// carries the name of the shell, explorer.exe: ended, it is not restarted like
// a shell, and the desktop it leaves behind ends later full-screen programs
// (the lock among them) with X errors.
ProcessId Win32Processes::desktopOwner() {
  DWORD owner = 0;
  GetWindowThreadProcessId(GetDesktopWindow(), &owner);
  return owner;
}

bool Win32Processes::terminate(ProcessId pid, std::uint32_t exitCode) {
  if (pid == 0 || pid == kSystemProcess) return false;
  // Hold the process first, so the one checked is the one ended.
  Handle p{OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)};
  if (!p.h) return false;
  const auto mine = ancestry();
  if (std::find(mine.begin(), mine.end(), pid) != mine.end()) return false;
  if (pid == desktopOwner()) return false;
  return TerminateProcess(p.h, exitCode) != 0;
}

bool Win32Processes::waitForExit(ProcessId pid, int ms) {
  Handle p{OpenProcess(SYNCHRONIZE, FALSE, pid)};
  if (!p.h) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  return WaitForSingleObject(p.h, ms < 0 ? 0 : static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

ProcessId Win32Processes::start(const std::string& path, ShowStyle style) {
  if (path.empty()) return 0;
  // The path names the program itself; its command line is only that path.
  const std::wstring program = text_.toWide(path);
  std::wstring commandLine = L"\"" + program + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = style == ShowStyle::Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

}  // namespace ov::win32
