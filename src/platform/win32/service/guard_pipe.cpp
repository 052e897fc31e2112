/*
 * Serves one local named pipe between the guard service and its client with overlapped I/O that
 * the caller polls. listen and read each start a single operation on the shared overlapped_, whose
 * event signals completion. complete turns that into Connected, Data or Closed and returns to
 * Idle. drop cancels what is pending and disconnects so that listen can run again; write waits on
 * its own event.
 */
#include "platform/win32/service/guard_pipe.h"

#include <bcrypt.h>
#include <sddl.h>

namespace ov::win32 {
namespace {

constexpr DWORD kWriteTimeoutMs = 2000;

std::wstring randomHex(int bytes) {
  unsigned char random[32];
  // Asking for more than 32 bytes, the buffer's size, or a failed random draw gives an empty
  // string, which create refuses. For example, 16 bytes give 32 hex digits.
  if (bytes > 32 || BCryptGenRandom(nullptr, random, bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return {};
  std::wstring out;
  for (int i = 0; i < bytes; ++i) {
    static const wchar_t digits[] = L"0123456789abcdef";
    out.push_back(digits[random[i] >> 4]);
    out.push_back(digits[random[i] & 15]);
  }
  return out;
}

}  // namespace

std::unique_ptr<GuardPipe> GuardPipe::create(const std::wstring& userSid) {
  const std::wstring suffix = randomHex(16);
  if (suffix.empty() || userSid.empty()) return nullptr;
  std::unique_ptr<GuardPipe> p(new GuardPipe);
  p->name_ = L"\\\\.\\pipe\\ov-guard-" + suffix;
  const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GRGW;;;" + userSid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name already exists, and a single
  // instance admits only one client at a time.
  p->pipe_ = CreateNamedPipeW(p->name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
                              65536, 0, &attributes);
  LocalFree(descriptor);
  p->overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  p->writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (p->pipe_ == INVALID_HANDLE_VALUE || !p->overlapped_.hEvent || !p->writeEvent_) return nullptr;
  return p;
}

GuardPipe::~GuardPipe() {
  if (pipe_ != INVALID_HANDLE_VALUE) {
    CancelIoEx(pipe_, nullptr);
    DWORD n = 0;
    // Waits for the cancelled operation to finish so the system no longer writes into overlapped_
    // or buf_ once the object is gone.
    if (state_ != State::Idle) GetOverlappedResult(pipe_, &overlapped_, &n, TRUE);
    CloseHandle(pipe_);
  }
  if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
  if (writeEvent_) CloseHandle(writeEvent_);
}

bool GuardPipe::listen() {
  ResetEvent(overlapped_.hEvent);
  state_ = State::Listening;
  if (ConnectNamedPipe(pipe_, &overlapped_)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_IO_PENDING) return true;
  if (error == ERROR_PIPE_CONNECTED) {
    // Connected between the pipe's creation and now: no completion will come.
    SetEvent(overlapped_.hEvent);
    return true;
  }
  state_ = State::Idle;
  return false;
}

bool GuardPipe::read() {
  ResetEvent(overlapped_.hEvent);
  state_ = State::Reading;
  if (ReadFile(pipe_, buf_, sizeof buf_, nullptr, &overlapped_) || GetLastError() == ERROR_IO_PENDING) return true;
  // Failed at once: report it through the event like any completion.
  SetEvent(overlapped_.hEvent);
  return true;
}

GuardPipe::Event GuardPipe::complete(std::string* bytes) {
  if (state_ == State::Idle) return Event::None;
  DWORD n = 0;
  const BOOL ok = GetOverlappedResult(pipe_, &overlapped_, &n, FALSE);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  // Still pending: the state stays as it is and the caller polls again later.
  if (error == ERROR_IO_INCOMPLETE) return Event::None;
  const State was = state_;
  state_ = State::Idle;
  ResetEvent(overlapped_.hEvent);
  // Either success or ERROR_PIPE_CONNECTED means a client is there; any other error ends the
  // listen as Closed.
  if (was == State::Listening) return ok || error == ERROR_PIPE_CONNECTED ? Event::Connected : Event::Closed;
  if (!ok) return Event::Closed;
  // In byte mode a message longer than buf_ arrives over several reads, each one its own Data
  // event.
  bytes->assign(buf_, n);
  return Event::Data;
}

DWORD GuardPipe::clientPid() const {
  ULONG pid = 0;
  return GetNamedPipeClientProcessId(pipe_, &pid) ? pid : 0;
}

void GuardPipe::drop() {
  if (state_ != State::Idle) {
    CancelIoEx(pipe_, &overlapped_);
    DWORD n = 0;
    // The blocking wait after the cancel frees overlapped_ before DisconnectNamedPipe and the next
    // listen.
    GetOverlappedResult(pipe_, &overlapped_, &n, TRUE);
    state_ = State::Idle;
  }
  DisconnectNamedPipe(pipe_);
}

bool GuardPipe::write(const std::string& bytes) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = writeEvent_;
  ResetEvent(writeEvent_);
  DWORD written = 0;
  BOOL ok = WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    // After 2000 ms without completion the write is cancelled, and GetOverlappedResult then waits
    // for the operation to settle; a partial write also counts as failure.
    if (WaitForSingleObject(writeEvent_, kWriteTimeoutMs) != WAIT_OBJECT_0) CancelIoEx(pipe_, &overlapped);
    ok = GetOverlappedResult(pipe_, &overlapped, &written, TRUE);
  }
  return ok && written == bytes.size();
}

}  // namespace ov::win32
