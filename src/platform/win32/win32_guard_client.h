#pragma once
// The Guard port over the named pipe the guard service made for this client
// and named in OV_GUARD_PIPE (its ACL lets in SYSTEM and this session's user;
// the service answers only the process it started). Writes wait for their
// answer (a few seconds at most); a password check is answered on the event
// loop when the service replies. Without the pipe, or once it is closed,
// every request is refused and every check is false: the service, hearing no
// heartbeat, covers the session and replaces this client.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "guard/protocol.h"
#include "platform/guard_link/guard_protocol_client.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/log.h"

namespace ov {

namespace win32 {
class Win32EventLoop;
}

class Win32GuardClient : public GuardProtocolClient {
 public:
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

 private:
  bool channelOpen() const override { return connected(); }
  bool sendFrame(const std::string& frame) override;
  bool awaitIncoming(int timeoutMs) override;
  void readerMain();
  void stopReader();
  // Takes what the reader received: answers are dispatched, a closed or
  // malformed stream disconnects.
  void drain();
  void disconnect(const char* why);

  win32::Win32EventLoop* windowLoop_ = nullptr;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE stopEvent_ = nullptr;     // tells the reader to stop
  HANDLE arrivedEvent_ = nullptr;  // the reader received something
  HANDLE writeEvent_ = nullptr;
  UINT message_ = 0;               // the loop window's message for arrivals
  std::thread reader_;

  std::mutex mutex_;  // guards inbox_ and closed_, written by the reader
  std::string inbox_;
  bool closed_ = false;

  guard::FrameReader frames_;
};

// The guard of a client the service started (OV_GUARD_PIPE set), or one that
// refuses everything.
std::unique_ptr<Win32GuardClient> makeWin32Guard(EventLoop& loop, Log& log);

}  // namespace ov
