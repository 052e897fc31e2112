// The client side of the guard's pipe under Wine, against a pipe server on a
// thread of the test that answers as the service would.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guard/protocol.h"
#include "platform/ports/log.h"
#include "platform/win32/win32_event_loop.h"
#include "platform/win32/win32_guard_client.h"

namespace ov {
namespace {

using guard::Message;
using guard::MessageType;

struct NullLog : Log {
  void write(const std::string&, const std::string&) override {}
};

// Pumps the loop until `done` (20 s at most: a hang fails, it is no timing).
bool pumpUntil(win32::Win32EventLoop& loop, const std::function<bool()>& done) {
  // MsgWaitForMultipleObjects with no handles sleeps up to 20 ms or until input reaches this
  // thread. processEvents then runs whatever the loop has queued, so completions are noticed
  // within about 20 ms.
  const ULONGLONG end = GetTickCount64() + 20000;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    loop.processEvents();
  }
  return true;
}

std::wstring uniquePipeName() {
  static int n = 0;
  // The counter keeps names unique within this process, and the pid keeps them apart across
  // processes.
  return L"\\\\.\\pipe\\ov-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++n);
}

// One connection, served until the client closes its end; `answer` returns the bytes to send back for each message
// (empty: nothing), or nullopt to close the pipe.
class PipeServer {
 public:
  using Answer = std::function<std::optional<std::string>(const Message&)>;

  explicit PipeServer(Answer answer) : name_(uniquePipeName()), answer_(std::move(answer)) {
    // One instance only. FILE_FLAG_FIRST_PIPE_INSTANCE fails creation if the name is already in
    // use, and overlapped mode lets the connect stay pending.
    pipe_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                             PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    // Listening before the client may try, as the service does.
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    connect_.hEvent = event_;
    // An overlapped connect reports ERROR_IO_PENDING while it waits, or ERROR_PIPE_CONNECTED if a
    // client got in between create and connect. Both count as listening.
    connected_ = ConnectNamedPipe(pipe_, &connect_) || GetLastError() == ERROR_IO_PENDING ||
                 GetLastError() == ERROR_PIPE_CONNECTED;
    // The thread starts last, after every member it reads has been set.
    thread_ = std::thread([this] { serve(); });
  }
  // The client goes first (its end closed ends the server's read).
  ~PipeServer() {
    // serve returns only when a read fails or returns nothing, such as when the client closes, or
    // when an answer asks to close. Each test therefore declares the server first, so the client
    // is destroyed before this join.
    thread_.join();
    close();
    CloseHandle(event_);
  }
  const std::wstring& name() const { return name_; }
  std::vector<Message> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void close() {
    std::lock_guard lock(mutex_);
    // Guarded by the mutex and made idempotent by resetting pipe_, since either the serving thread
    // or the destructor may call it.
    if (pipe_ == INVALID_HANDLE_VALUE) return;
    DisconnectNamedPipe(pipe_);
    CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }
  // One overlapped call, waited for.
  template <typename Call>
  bool complete(Call call, DWORD* n) {
    OVERLAPPED o{};
    o.hEvent = event_;
    // The one event is shared by every call and reset before each. Any error other than
    // ERROR_IO_PENDING fails at once; otherwise the call blocks until the byte count is known.
    ResetEvent(event_);
    if (!call(&o) && GetLastError() != ERROR_IO_PENDING) return false;
    return GetOverlappedResult(pipe_, &o, n, TRUE);
  }
  void serve() {
    DWORD n = 0;
    // Waits for the pending connect. A client that was already connected is not a failure.
    if (!connected_ || (!GetOverlappedResult(pipe_, &connect_, &n, TRUE) && GetLastError() != ERROR_PIPE_CONNECTED))
      return;
    guard::FrameReader reader;
    char buf[4096];
    while (complete([&](OVERLAPPED* o) { return ReadFile(pipe_, buf, sizeof buf, nullptr, o); }, &n) && n > 0) {
      // The reader buffers bytes. One read may carry several frames or part of one, and next()
      // yields each complete message.
      reader.feed(std::string_view(buf, n));
      while (auto m = reader.next()) {
        {
          std::lock_guard lock(mutex_);
          // Recorded before answering, so received() also holds a message whose answer closes the
          // pipe.
          received_.push_back(*m);
        }
        const auto reply = answer_(*m);
        if (!reply) return close();
        DWORD written = 0;
        // An empty reply writes nothing, leaving the client with no answer to that message.
        if (!reply->empty())
          complete([&](OVERLAPPED* o) { return WriteFile(pipe_, reply->data(), static_cast<DWORD>(reply->size()), nullptr, o); },
                   &written);
      }
    }
  }

  std::wstring name_;
  Answer answer_;
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED connect_{};
  bool connected_ = false;
  std::mutex mutex_;
  std::vector<Message> received_;
  std::thread thread_;
};

// The reply echoes the request's id so the client can match it to its question. The single field
// is "1" or "0".
std::string reply(const Message& m, bool yes) { return guard::encode({MessageType::Reply, m.id, {yes ? "1" : "0"}}); }

// The service's rules in small: `left` may be written, nothing else; the
// password is "right".
std::optional<std::string> serviceLike(const Message& m) {
  switch (m.type) {
    // Fields are section, name and value. Only exactly three fields naming "left" are accepted.
    case MessageType::SaveMachineValue: return reply(m, m.fields.size() == 3 && m.fields[1] == "left");
    case MessageType::CheckPassword: return reply(m, !m.fields.empty() && m.fields[0] == "right");
    // LockStatus is a notice and gets no reply.
    case MessageType::LockStatus: return std::string();
    default: return reply(m, true);
  }
}

struct Check {
  bool answered = false;
  bool right = false;
  std::function<void(bool)> callback() {
    return [this](bool yes) {
      answered = true;
      right = yes;
    };
  }
};

TEST(Win32GuardClient, WithoutThePipeEverythingIsRefused) {
  win32::Win32EventLoop loop;
  NullLog log;
  // Three ways to have no pipe: the variable unset, a pipe name nobody serves, and a plain file
  // path.
  SetEnvironmentVariableW(Win32GuardClient::kPipeVariable, nullptr);
  auto noVariable = makeWin32Guard(loop, log);
  SetEnvironmentVariableW(Win32GuardClient::kPipeVariable, L"\\\\.\\pipe\\ov-test-nobody-listens");
  auto nobodyListens = makeWin32Guard(loop, log);
  SetEnvironmentVariableW(Win32GuardClient::kPipeVariable, L"C:\\not-a-pipe");
  auto notAPipe = makeWin32Guard(loop, log);
  for (auto* guard : {noVariable.get(), nobodyListens.get(), notAPipe.get()}) {
    // Even unconnected, the client counts as guarded: it refuses rather than acting unguarded.
    EXPECT_TRUE(guard->guarded());
    EXPECT_FALSE(guard->connected());
    EXPECT_FALSE(guard->saveMachineValue("NetConfig", "left", "0"));
    EXPECT_FALSE(guard->setSecurityPassword("x"));
    Check check;
    guard->checkSecurityPassword("right", StaffAction::Close, check.callback());
    // The refusal of a check still arrives through the loop, so the loop must be pumped before the
    // callback runs.
    ASSERT_TRUE(pumpUntil(loop, [&] { return check.answered; }));
    EXPECT_FALSE(check.right);
  }
}

TEST(Win32GuardClient, SpeaksTheGuardProtocolOverThePipe) {
  PipeServer server(serviceLike);
  win32::Win32EventLoop loop;
  NullLog log;
  SetEnvironmentVariableW(Win32GuardClient::kPipeVariable, server.name().c_str());
  auto guard = makeWin32Guard(loop, log);
  // Taken from the environment: the programs the client starts do not see it.
  EXPECT_EQ(GetEnvironmentVariableW(Win32GuardClient::kPipeVariable, nullptr, 0), 0u);
  ASSERT_TRUE(guard->connected());

  EXPECT_TRUE(guard->saveMachineValue("NetConfig", "left", "secured"));
  EXPECT_FALSE(guard->saveMachineValue("NetConfig", "window", "x"));
  guard->reportLock(2, true);
  Check wrong, right;
  guard->checkSecurityPassword("wrong", StaffAction::NetworkSettings, wrong.callback());
  guard->checkSecurityPassword("right", StaffAction::Close, right.callback());
  ASSERT_TRUE(pumpUntil(loop, [&] { return wrong.answered && right.answered; }));
  EXPECT_FALSE(wrong.right);
  EXPECT_TRUE(right.right);

  const auto got = server.received();
  // Five messages in order: two saves (the second refused), the lock notice, and the two checks.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].fields, (std::vector<std::string>{"NetConfig", "left", "secured"}));
  EXPECT_EQ(got[2].type, MessageType::LockStatus);
  EXPECT_EQ(got[2].fields, (std::vector<std::string>{"2", "1"}));
  // The staff action travels as the second field, as a protocol constant.
  EXPECT_EQ(got[3].fields, (std::vector<std::string>{"wrong", guard::kCheckForSettings}));
  EXPECT_EQ(got[4].fields, (std::vector<std::string>{"right", guard::kCheckForClose}));
}

// A service that goes away or speaks nonsense leaves a client that refuses
// everything from then on; a check in flight is answered false.
TEST(Win32GuardClient, AClosedOrGarbledPipeFailsClosed) {
  struct Case {
    const char* name;
    std::optional<std::string> (*onCheck)(const Message&);
  };
  const Case cases[] = {
      {"closed", [](const Message&) -> std::optional<std::string> { return std::nullopt; }},
      {"garbled", [](const Message&) -> std::optional<std::string> { return std::string("\xff\xff\xff\xff junk"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the answer to CheckPassword changes, so the save before it still succeeds.
    PipeServer server([&c](const Message& m) { return m.type == MessageType::CheckPassword ? c.onCheck(m) : serviceLike(m); });
    win32::Win32EventLoop loop;
    NullLog log;
    // Connects by name directly, without the environment variable.
    Win32GuardClient guard(Win32GuardClient::connect(server.name()), loop, log);
    ASSERT_TRUE(guard.connected());
    EXPECT_TRUE(guard.saveMachineValue("NetConfig", "left", "secured"));
    Check check;
    guard.checkSecurityPassword("right", StaffAction::Close, check.callback());
    ASSERT_TRUE(pumpUntil(loop, [&] { return check.answered; }));
    EXPECT_FALSE(check.right);
    // After a close or garbage the client drops the connection for good, and later requests are
    // refused.
    EXPECT_FALSE(guard.connected());
    EXPECT_FALSE(guard.saveMachineValue("NetConfig", "left", "secured"));
  }
}

}  // namespace
}  // namespace ov
