#pragma once
// The guard service's work on Windows, with the Linux guard's rules: in every
// desktop session with a user it starts ovclient.exe as that user with its
// own pipe, believes its heartbeats, covers the session with ovcover.exe when
// they stop or say the lock does not hold, ends and restarts a client that
// does not recover or that ended unasked (ClientRestarts), answers the
// client's requests (machine settings, the security password, the café's
// close) and nobody else's.
#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "guard/client_liveness.h"
#include "guard/client_restarts.h"
#include "guard/password_throttle.h"
#include "guard/protocol.h"
#include "platform/ports/log.h"
#include "platform/win32/service/guard_pipe.h"
#include "platform/win32/service/password_store.h"
#include "platform/win32/service/session_launcher.h"

namespace ov::win32 {

struct GuardPaths {
  std::wstring client;  // ovclient.exe
  std::wstring cover;   // ovcover.exe
};

// What the service writes on the machine for the client.
struct MachineWrites {
  // A NetConfig value the client may have written (checked before).
  std::function<bool(const std::string& name, const std::string& value)> setting;
  // The disallowed URL fragments as the browsers' policies.
  std::function<bool(const std::vector<std::string>& fragments)> policies;
};

class WinGuardService {
 public:
  using Clock = std::chrono::steady_clock;

  WinGuardService(SessionLauncher& launcher, PasswordStore& passwords, GuardPaths paths, MachineWrites writes,
                  Log& log);
  ~WinGuardService();

  // Serves until `stop` is signalled.
  void run(HANDLE stop);
  // From the service's control handler (another thread): a session changed.
  void sessionChanged(DWORD event, DWORD session);

 private:
  struct Session;
  struct PendingReply {
    DWORD session;
    unsigned serial;
    std::uint32_t id;
    bool right;
    std::string purpose;
    Clock::time_point due;
  };

  void startSessions();
  void handleSessionChange(DWORD event, DWORD session);
  void startClient(Session& s);
  void onClientEnded(Session& s);
  void onPipe(Session& s);
  void onConnected(Session& s);
  void handle(Session& s, const guard::Message& m);
  void reply(Session& s, std::uint32_t id, bool ok);
  bool saveValue(Session& s, const std::vector<std::string>& f);
  void checkPassword(Session& s, const guard::Message& m);
  void tick();
  void setCovered(Session& s, bool covered);
  void endSession(DWORD session);
  void endStrayClients(DWORD session);

  SessionLauncher& launcher_;
  PasswordStore& passwords_;
  GuardPaths paths_;
  MachineWrites writes_;
  Log& log_;
  std::map<DWORD, std::unique_ptr<Session>> sessions_;
  std::deque<PendingReply> pending_;
  HANDLE wake_ = nullptr;
  std::mutex changesMutex_;
  std::deque<std::pair<DWORD, DWORD>> changes_;
};

}  // namespace ov::win32
