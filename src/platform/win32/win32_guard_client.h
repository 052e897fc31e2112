#pragma once
// The Guard port over the named pipe the guard service made for this client
// and named in OV_GUARD_PIPE (its ACL lets in SYSTEM and this session's user;
// the service answers only the process it started). Writes wait for their
// answer (a few seconds at most); a password check is answered on the event
// loop when the service replies. Without the pipe, or once it is closed,
// every request is refused and every check is false: the service, hearing no
// heartbeat, covers the session and replaces this client.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "guard/protocol.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"

namespace ov {

namespace win32 {
class Win32EventLoop;
}

class Win32GuardClient : public Guard {
 public:
  static constexpr int kAnswerTimeoutMs = 5000;
  static constexpr const wchar_t* kPipeVariable = L"OV_GUARD_PIPE";

  // pipe: a handle opened by connect() (INVALID_HANDLE_VALUE: none), owned
  // from now on. Answers arrive through the window of `loop`, which must be a
  // win32::Win32EventLoop (with any other loop the pipe is closed at once).
  Win32GuardClient(HANDLE pipe, EventLoop& loop, Log& log);
  ~Win32GuardClient() override;
  Win32GuardClient(const Win32GuardClient&) = delete;
  Win32GuardClient& operator=(const Win32GuardClient&) = delete;

  // Opens the pipe named in OV_GUARD_PIPE and removes the variable, so that
  // the programs this one starts do not see it; INVALID_HANDLE_VALUE when
  // there is none or it cannot be opened.
  static HANDLE connectFromEnvironment(Log& log);
  // Opens a pipe by its name (\\.\pipe\...), not inheritable.
  static HANDLE connect(const std::wstring& name);

  bool connected() const { return pipe_ != INVALID_HANDLE_VALUE; }

  bool guarded() const override { return true; }
  bool saveMachineValue(const std::string& section, const std::string& name, const std::string& value) override;
  bool setSecurityPassword(const std::string& password) override;
  void checkSecurityPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done) override;
  void closeAsked() override;
  void setDisallowedUrls(const std::vector<std::string>& fragments) override;
  void setShutdownBlocked(bool blocked) override;
  // Nothing: only the heartbeat tells the service that the lock holds.
  void lockShown() override {}
  // The heartbeat: the workstation state and whether the lock holds (the
  // lock windows cover every monitor, are top-most, the keyboard hook is in).
  void reportLock(int wsState, bool holds);

 private:
  void readerMain();
  void stopReader();
  // Takes what the reader received: answers are dispatched, a closed or
  // malformed stream disconnects.
  void drain();
  void disconnect(const char* why);
  // The request's id, or 0 when it could not be sent.
  std::uint32_t send(guard::MessageType type, std::vector<std::string> fields);
  bool request(guard::MessageType type, std::vector<std::string> fields, const char* what);
  void dispatch(const guard::Message& m);

  EventLoop& loop_;
  win32::Win32EventLoop* windowLoop_ = nullptr;
  Log& log_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stopEvent_ = nullptr;     // tells the reader to stop
  HANDLE arrivedEvent_ = nullptr;  // the reader received something
  HANDLE writeEvent_ = nullptr;
  UINT message_ = 0;               // the loop window's message for arrivals
  std::thread reader_;

  std::mutex mutex_;  // guards inbox_ and closed_, written by the reader
  std::string inbox_;
  bool closed_ = false;

  std::uint32_t nextId_ = 1;
  guard::FrameReader frames_;
  std::map<std::uint32_t, std::function<void(bool)>> checks_;
  std::map<std::uint32_t, bool> answers_;
};

// The guard of a client the service started (OV_GUARD_PIPE set), or one that
// refuses everything.
std::unique_ptr<Win32GuardClient> makeWin32Guard(EventLoop& loop, Log& log);

}  // namespace ov
