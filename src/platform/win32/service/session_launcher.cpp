/*
 * Starts a program in a desktop session with a chosen token and an environment made of the user's
 * variables plus the caller's extras. userToken picks the token: this process's own in development
 * mode, otherwise the session user's from WTSQueryUserToken; userSid and start each take one and
 * close it. start merges the variables, quotes the program path, uses its folder as the working
 * directory and launches on winsta0\default.
 */
#include "platform/win32/service/session_launcher.h"

#include <sddl.h>
#include <userenv.h>
#include <wtsapi32.h>

namespace ov::win32 {
namespace {

// The variables of an environment block, one string each.
std::vector<std::wstring> variables(const wchar_t* block) {
  std::vector<std::wstring> out;
  // A null block gives no variables; the empty string that ends a block stops the walk.
  for (const wchar_t* v = block; v && *v; v += wcslen(v) + 1) out.emplace_back(v);
  return out;
}

std::wstring nameOf(const std::wstring& variable) {
  // "=C:=C:\" and the like start with '=': their name runs to the second one.
  const auto at = variable.find(L'=', 1);
  return variable.substr(0, at);
}

// The block with `extra` added; a variable of the same name is replaced.
std::wstring withExtra(const std::vector<std::wstring>& base, const std::vector<std::wstring>& extra) {
  std::wstring block;
  for (const auto& v : base) {
    bool replaced = false;
    // Names are matched without regard to case: base {"Path=a", "OV_GUARD_PIPE=old"} with extra
    // {"ov_guard_pipe=new"} yields "Path=a", "ov_guard_pipe=new" and the closing null.
    for (const auto& e : extra) replaced = replaced || _wcsicmp(nameOf(v).c_str(), nameOf(e).c_str()) == 0;
    if (!replaced) block += v + L'\0';
  }
  for (const auto& e : extra) block += e + L'\0';
  block += L'\0';
  return block;
}

}  // namespace

std::wstring programFolder() {
  wchar_t buf[MAX_PATH * 2];
  const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  std::wstring path(buf, n);
  // C:\P\ovguard.exe gives C:\P.
  return path.substr(0, path.find_last_of(L"\\/"));
}

HANDLE SessionLauncher::userToken(DWORD session) const {
  HANDLE token = nullptr;
  if (development_) {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) return nullptr;
    return token;
  }
  if (!WTSQueryUserToken(session, &token)) return nullptr;
  return token;
}

std::wstring SessionLauncher::userSid(DWORD session) const {
  HANDLE token = userToken(session);
  if (!token) return {};
  std::wstring sid;
  DWORD size = 0;
  // The first call only reports the needed size; a size of 0 means the token could not be queried,
  // and the SID stays empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buf(size);
  LPWSTR text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, buf.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

std::optional<StartedProcess> SessionLauncher::start(DWORD session, const std::wstring& program,
                                                     const std::wstring& arguments,
                                                     const std::vector<std::wstring>& extra) const {
  HANDLE token = userToken(session);
  if (!token) return std::nullopt;
  // The user's own environment (their profile's variables), not the
  // service's.
  std::vector<std::wstring> base;
  if (development_) {
    wchar_t* own = GetEnvironmentStringsW();
    base = variables(own);
    FreeEnvironmentStringsW(own);
  } else {
    void* env = nullptr;
    // If the user's block cannot be made, base stays empty and the child gets only the extra
    // variables.
    if (CreateEnvironmentBlock(&env, token, FALSE)) {
      base = variables(static_cast<const wchar_t*>(env));
      DestroyEnvironmentBlock(env);
    }
  }
  std::wstring block = withExtra(base, extra);
  // Quoting the path keeps a folder name with spaces from being split into arguments.
  std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  const std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // A writable array, because lpDesktop is a non-const pointer.
  wchar_t desktop[] = L"winsta0\\default";
  si.lpDesktop = desktop;
  PROCESS_INFORMATION pi{};
  // The block holds wide characters, hence CREATE_UNICODE_ENVIRONMENT.
  const DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP;
  const BOOL ok = development_
                      ? CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, block.data(),
                                       folder.c_str(), &si, &pi)
                      : CreateProcessAsUserW(token, program.c_str(), line.data(), nullptr, nullptr, FALSE, flags,
                                             block.data(), folder.c_str(), &si, &pi);
  CloseHandle(token);
  if (!ok) return std::nullopt;
  // Only the thread handle is closed here; the process handle is the caller's to close.
  CloseHandle(pi.hThread);
  return StartedProcess{pi.hProcess, pi.dwProcessId};
}

}  // namespace ov::win32
