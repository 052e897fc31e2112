#pragma once
// Starts a program of the program folder in a desktop session as that
// session's user. As a service (LocalSystem) that is WTSQueryUserToken and
// CreateProcessAsUserW on winsta0\default with the user's own environment;
// in the development mode (a console program, for the tests under Wine,
// whose WTSQueryUserToken gives nothing usable) it is the current user in
// the current session.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace ov::win32 {

struct StartedProcess {
  HANDLE process = nullptr;
  DWORD pid = 0;
};

class SessionLauncher {
 public:
  explicit SessionLauncher(bool development) : development_(development) {}

  bool development() const { return development_; }
  // The session's user as a SID string ("S-1-5-21-..."), for the pipe's
  // ACL; empty when nobody is logged on there.
  std::wstring userSid(DWORD session) const;
  // `extra`: variables added to the user's environment ("NAME=value").
  std::optional<StartedProcess> start(DWORD session, const std::wstring& program, const std::wstring& arguments,
                                      const std::vector<std::wstring>& extra) const;

 private:
  HANDLE userToken(DWORD session) const;
  bool development_;
};

// The folder of this program, without a trailing backslash.
std::wstring programFolder();

}  // namespace ov::win32
