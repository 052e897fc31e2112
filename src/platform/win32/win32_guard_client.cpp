/*
 * Talks to the guard service over an overlapped named pipe and feeds its answers into the
 * GuardProtocolClient base. A reader thread reads the pipe into inbox_ under mutex_, then sets
 * arrivedEvent_ and posts message_ to the loop window. drain runs on the loop thread: it takes the
 * inbox, feeds the frame reader and dispatches each complete message. Writes run on the caller's
 * thread and are bounded by kAnswerTimeoutMs. Every failure goes through disconnect, which stops
 * the reader before closing the pipe and then fails the pending checks.
 */
#include "platform/win32/win32_guard_client.h"

#include <iterator>

#include "platform/win32/win32_event_loop.h"

namespace ov {

namespace {

// std::size counts the terminating null, hence the - 1 in connect when it compares against the
// bare prefix.
constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

}  // namespace

Win32GuardClient::Win32GuardClient(HANDLE pipe, EventLoop& loop, Log& log)
    : GuardProtocolClient(loop, log), windowLoop_(dynamic_cast<win32::Win32EventLoop*>(&loop)), pipe_(pipe) {
  if (pipe_ == INVALID_HANDLE_VALUE) {
    log_.write("Guard", "no pipe to the guard service");
    return;
  }
  // stopEvent_ and writeEvent_ are manual-reset, while arrivedEvent_ resets on its own, so each
  // wait in awaitIncoming consumes one notice.
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  arrivedEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!windowLoop_ || !stopEvent_ || !arrivedEvent_ || !writeEvent_) {
    log_.write("Guard", "cannot listen to the guard service's pipe");
    // With pipe_ invalid, connected() is false and the base refuses every request.
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    return;
  }
  // The reader thread only wakes the loop; every answer is handled there.
  message_ = windowLoop_->addHandler([this](WPARAM, LPARAM) { drain(); });
  // The thread starts last, after message_ is set, because the reader posts that message.
  reader_ = std::thread([this] { readerMain(); });
}

Win32GuardClient::~Win32GuardClient() {
  // The reader is joined before the pipe and the events it uses are closed.
  stopReader();
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  if (message_) windowLoop_->removeHandler(message_);
  for (HANDLE h : {stopEvent_, arrivedEvent_, writeEvent_})
    if (h) CloseHandle(h);
}

HANDLE Win32GuardClient::connect(const std::wstring& name) {
  // Rejects any name outside the pipe prefix, as well as the bare prefix with no pipe name after
  // it.
  if (name.rfind(kPipePrefix, 0) != 0 || name.size() == std::size(kPipePrefix) - 1) return INVALID_HANDLE_VALUE;
  // Identification only: the service learns who this is, it cannot act as
  // this user with the handle.
  HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  return pipe;
}

HANDLE Win32GuardClient::connectFromEnvironment(Log& log) {
  wchar_t buf[512];
  const DWORD n = GetEnvironmentVariableW(kPipeVariable, buf, static_cast<DWORD>(std::size(buf)));
  if (n == 0) return INVALID_HANDLE_VALUE;
  // The variable is removed even when the name below turns out to be unusable.
  SetEnvironmentVariableW(kPipeVariable, nullptr);
  // A result at or above the buffer size is the size needed, not a copy, so the value did not fit.
  if (n >= std::size(buf)) {
    log.write("Guard", "the guard service's pipe name is too long");
    return INVALID_HANDLE_VALUE;
  }
  HANDLE pipe = connect(std::wstring(buf, n));
  if (pipe == INVALID_HANDLE_VALUE)
    log.write("Guard", "cannot open the guard service's pipe (error " + std::to_string(GetLastError()) + ")");
  return pipe;
}

void Win32GuardClient::readerMain() {
  OVERLAPPED overlapped{};
  HANDLE readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  overlapped.hEvent = readEvent;
  char buf[4096];
  bool open = readEvent != nullptr;
  while (open) {
    DWORD n = 0;
    BOOL ok = ReadFile(pipe_, buf, sizeof buf, &n, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      HANDLE waits[2] = {readEvent, stopEvent_};
      // Any result other than the read event, whether the stop event or a failed wait, cancels the
      // read. Waiting for the cancel to finish keeps the kernel from writing into overlapped and
      // buf after this function returns.
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe_, &overlapped);
        GetOverlappedResult(pipe_, &overlapped, &n, TRUE);
        break;  // stopped: nobody waits for a notice
      }
      ok = GetOverlappedResult(pipe_, &overlapped, &n, FALSE);
    }
    // ERROR_MORE_DATA means the message is longer than buf; the rest comes with the next ReadFile,
    // so the pipe counts as still open.
    open = ok || GetLastError() == ERROR_MORE_DATA;
    {
      std::lock_guard lock(mutex_);
      // After a failed read the last pass still posts, so drain sees closed_ and disconnects.
      inbox_.append(buf, n);
      closed_ = !open;
    }
    SetEvent(arrivedEvent_);
    PostMessageW(windowLoop_->window(), message_, 0, 0);
  }
  if (readEvent) CloseHandle(readEvent);
}

void Win32GuardClient::stopReader() {
  if (!reader_.joinable()) return;
  SetEvent(stopEvent_);
  reader_.join();
}

void Win32GuardClient::disconnect(const char* why) {
  if (pipe_ == INVALID_HANDLE_VALUE) return;
  log_.write("Guard", why);
  stopReader();
  CloseHandle(pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
  failPendingChecks();
}

void Win32GuardClient::drain() {
  // After disconnect, pipe_ is invalid, so a late arrival message does nothing.
  if (pipe_ == INVALID_HANDLE_VALUE) return;
  std::string bytes;
  bool closed = false;
  {
    std::lock_guard lock(mutex_);
    // Swapping takes every byte received so far and leaves inbox_ empty for the reader.
    bytes.swap(inbox_);
    closed = closed_;
  }
  frames_.feed(bytes);
  while (auto m = frames_.next()) dispatch(*m);
  if (frames_.failed())
    disconnect("a malformed answer from the guard service");
  else if (closed)
    disconnect("the guard service closed the pipe");
}

bool Win32GuardClient::sendFrame(const std::string& frame) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = writeEvent_;
  // The shared write event is manual-reset, so it is cleared by hand before each write.
  ResetEvent(writeEvent_);
  DWORD written = 0;
  BOOL ok = WriteFile(pipe_, frame.data(), static_cast<DWORD>(frame.size()), &written, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    // A service that stops reading must not hang the client's lock.
    if (WaitForSingleObject(writeEvent_, kAnswerTimeoutMs) != WAIT_OBJECT_0) CancelIoEx(pipe_, &overlapped);
    // Waiting with TRUE returns only once the write has finished or been cancelled, so the stack
    // OVERLAPPED is not in use afterward.
    ok = GetOverlappedResult(pipe_, &overlapped, &written, TRUE);
  }
  // A short write is also treated as a lost service.
  if (!ok || written != frame.size()) {
    disconnect("the guard service went away");
    return false;
  }
  return true;
}

bool Win32GuardClient::awaitIncoming(int timeoutMs) {
  // The wait result is ignored: drain runs whether something arrived or the time ran out, and the
  // method always reports true.
  WaitForSingleObject(arrivedEvent_, static_cast<DWORD>(timeoutMs));
  drain();
  return true;
}

std::unique_ptr<Win32GuardClient> makeWin32Guard(EventLoop& loop, Log& log) {
  // The handle from connectFromEnvironment, valid or INVALID_HANDLE_VALUE, passes into the client,
  // which owns it from then on.
  return std::make_unique<Win32GuardClient>(Win32GuardClient::connectFromEnvironment(log), loop, log);
}

}  // namespace ov
