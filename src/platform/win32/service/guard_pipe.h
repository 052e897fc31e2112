#pragma once
// The service's end of one client's pipe: a random name, one instance only
// (made before the client starts, so nobody can take the name first), open
// to SYSTEM and the session's user alone, local clients only. Connections
// and reads are overlapped; event() is signalled when one completes.
#include <windows.h>

#include <memory>
#include <string>

namespace ov::win32 {

class GuardPipe {
 public:
  enum class Event { None, Connected, Data, Closed };

  // Nullptr when the pipe cannot be made.
  static std::unique_ptr<GuardPipe> create(const std::wstring& userSid);
  ~GuardPipe();
  GuardPipe(const GuardPipe&) = delete;
  GuardPipe& operator=(const GuardPipe&) = delete;

  const std::wstring& name() const { return name_; }
  HANDLE event() const { return overlapped_.hEvent; }

  // Waits (overlapped) for the next client.
  bool listen();
  // What completed since the event was signalled; the bytes of a read.
  // After Connected or Data, read() waits for more; after Closed, listen().
  Event complete(std::string* bytes);
  bool read();
  // The connected client's process id (0: none).
  DWORD clientPid() const;
  // Drops the connected client.
  void drop();
  // Sends all of `bytes` or fails (a client that stops reading fails).
  bool write(const std::string& bytes);

 private:
  GuardPipe() = default;
  enum class State { Idle, Listening, Reading };

  std::wstring name_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE writeEvent_ = nullptr;
  OVERLAPPED overlapped_{};
  State state_ = State::Idle;
  char buf_[4096];
};

}  // namespace ov::win32
