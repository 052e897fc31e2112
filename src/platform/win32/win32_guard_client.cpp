#include "platform/win32/win32_guard_client.h"

#include <chrono>
#include <iterator>

#include "platform/win32/win32_event_loop.h"

namespace ov {

using guard::Message;
using guard::MessageType;

namespace {

constexpr wchar_t kPipePrefix[] = L"\\\\.\\pipe\\";

}  // namespace

Win32GuardClient::Win32GuardClient(HANDLE pipe, EventLoop& loop, Log& log)
    : loop_(loop), windowLoop_(dynamic_cast<win32::Win32EventLoop*>(&loop)), log_(log), pipe_(pipe) {
  if (pipe_ == INVALID_HANDLE_VALUE) {
    log_.write("Guard", "no pipe to the guard service");
    return;
  }
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  arrivedEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!windowLoop_ || !stopEvent_ || !arrivedEvent_ || !writeEvent_) {
    log_.write("Guard", "cannot listen to the guard service's pipe");
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    return;
  }
  // The reader thread only wakes the loop; every answer is handled there.
  message_ = windowLoop_->addHandler([this](WPARAM, LPARAM) { drain(); });
  reader_ = std::thread([this] { readerMain(); });
}

Win32GuardClient::~Win32GuardClient() {
  stopReader();
  if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  if (message_) windowLoop_->removeHandler(message_);
  for (HANDLE h : {stopEvent_, arrivedEvent_, writeEvent_})
    if (h) CloseHandle(h);
}

HANDLE Win32GuardClient::connect(const std::wstring& name) {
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
  SetEnvironmentVariableW(kPipeVariable, nullptr);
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
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(pipe_, &overlapped);
        GetOverlappedResult(pipe_, &overlapped, &n, TRUE);
        break;  // stopped: nobody waits for a notice
      }
      ok = GetOverlappedResult(pipe_, &overlapped, &n, FALSE);
    }
    open = ok || GetLastError() == ERROR_MORE_DATA;
    {
      std::lock_guard lock(mutex_);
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
  // Checks that will never be answered are false.
  auto checks = std::move(checks_);
  checks_.clear();
  for (auto& [id, done] : checks) loop_.post([done] { done(false); });
}

void Win32GuardClient::drain() {
  if (pipe_ == INVALID_HANDLE_VALUE) return;
  std::string bytes;
  bool closed = false;
  {
    std::lock_guard lock(mutex_);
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

void Win32GuardClient::dispatch(const Message& m) {
  if (m.type != MessageType::Reply) return;
  const bool yes = m.fields.size() == 1 && m.fields[0] == "1";
  auto check = checks_.find(m.id);
  if (check == checks_.end()) {
    answers_[m.id] = yes;
    return;
  }
  auto done = std::move(check->second);
  checks_.erase(check);
  loop_.post([done, yes] { done(yes); });
}

std::uint32_t Win32GuardClient::send(MessageType type, std::vector<std::string> fields) {
  if (pipe_ == INVALID_HANDLE_VALUE) return 0;
  const std::uint32_t id = nextId_++;
  const std::string frame = guard::encode({type, id, std::move(fields)});
  OVERLAPPED overlapped{};
  overlapped.hEvent = writeEvent_;
  ResetEvent(writeEvent_);
  DWORD written = 0;
  BOOL ok = WriteFile(pipe_, frame.data(), static_cast<DWORD>(frame.size()), &written, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    // A service that stops reading must not hang the client's lock.
    if (WaitForSingleObject(writeEvent_, kAnswerTimeoutMs) != WAIT_OBJECT_0) CancelIoEx(pipe_, &overlapped);
    ok = GetOverlappedResult(pipe_, &overlapped, &written, TRUE);
  }
  if (!ok || written != frame.size()) {
    disconnect("the guard service went away");
    return 0;
  }
  return id;
}

bool Win32GuardClient::request(MessageType type, std::vector<std::string> fields, const char* what) {
  const std::uint32_t id = send(type, std::move(fields));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  while (id != 0) {
    drain();
    if (auto it = answers_.find(id); it != answers_.end()) {
      const bool yes = it->second;
      answers_.erase(it);
      if (!yes) log_.write("Guard", std::string("the guard service refused: ") + what);
      return yes;
    }
    if (pipe_ == INVALID_HANDLE_VALUE) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      log_.write("Guard", std::string("no answer from the guard service: ") + what);
      return false;
    }
    WaitForSingleObject(arrivedEvent_, static_cast<DWORD>(left.count()));
  }
  log_.write("Guard", std::string("not done without the guard service: ") + what);
  return false;
}

bool Win32GuardClient::saveMachineValue(const std::string& section, const std::string& name,
                                        const std::string& value) {
  const std::string what = "machine setting " + name;
  return request(MessageType::SaveMachineValue, {section, name, value}, what.c_str());
}

bool Win32GuardClient::setSecurityPassword(const std::string& password) {
  return request(MessageType::SetPassword, {password}, "security password");
}

void Win32GuardClient::checkSecurityPassword(const std::string& typed, StaffAction action,
                                             std::function<void(bool)> done) {
  const char* purpose = action == StaffAction::Close ? guard::kCheckForClose : guard::kCheckForSettings;
  const std::uint32_t id = send(MessageType::CheckPassword, {typed, purpose});
  if (id == 0) {
    loop_.post([done] { done(false); });
    return;
  }
  checks_[id] = std::move(done);
}

void Win32GuardClient::closeAsked() { request(MessageType::CloseAsked, {}, "the café's close"); }

void Win32GuardClient::setDisallowedUrls(const std::vector<std::string>& fragments) {
  request(MessageType::SetDisallowedUrls, fragments, "disallowed URLs");
}

void Win32GuardClient::setShutdownBlocked(bool blocked) {
  request(MessageType::SetShutdownBlocked, {blocked ? "1" : "0"}, "shutdown inhibitor");
}

void Win32GuardClient::reportLock(int wsState, bool holds) {
  send(MessageType::LockStatus, {std::to_string(wsState), holds ? "1" : "0"});
}

std::unique_ptr<Win32GuardClient> makeWin32Guard(EventLoop& loop, Log& log) {
  return std::make_unique<Win32GuardClient>(Win32GuardClient::connectFromEnvironment(log), loop, log);
}

}  // namespace ov
