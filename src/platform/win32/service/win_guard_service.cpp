/*
 * Keeps one client process running in each desktop session that has a logged-on user, talks to it
 * through a pipe only that client may use, and restarts it or ends the session as
 * guard::ClientRestarts decides. run is the loop: it waits on the stop event, the wake event,
 * every client's process handle and every pipe's event, handles what fired, then calls tick for
 * timed work. sessionChanged is the one method that takes a lock; it only queues the change for
 * run. A cover process is shown in a session while its client is not proven alive, and password
 * answers wait in pending_ until their throttle delay is over.
 */
#include "platform/win32/service/win_guard_service.h"

#include <tlhelp32.h>
#include <wtsapi32.h>

#include <algorithm>
#include <vector>

#include "guard/machine_setting_names.h"
#include "platform/ports/guard.h"

namespace ov::win32 {

using guard::Message;
using guard::MessageType;

namespace {

// The wait's timeout: tick runs about ten times a second even when nothing is signalled.
constexpr DWORD kTickMs = 100;

std::string number(DWORD n) { return std::to_string(n); }

}  // namespace

struct WinGuardService::Session {
  DWORD id = 0;
  std::unique_ptr<GuardPipe> pipe;
  StartedProcess client;
  Clock::time_point startedAt;
  std::optional<guard::ClientLiveness> liveness;
  guard::ClientRestarts restarts;
  guard::PasswordThrottle throttle;
  guard::FrameReader frames;
  bool connected = false;   // the client it started holds the pipe
  unsigned serial = 0;      // one per client started: late answers go nowhere
  bool closeAsked = false;
  bool killed = false;      // ended by the service: never a final end
  // A default time_point is the clock's epoch, so network values are refused until a right
  // password for the settings moves this forward.
  Clock::time_point settingsUntil;
  // Set while no client runs and a new one is due; tick starts it once this time passes.
  std::optional<Clock::time_point> restartAt;
  bool final = false;       // the client closed as asked: nothing more
  StartedProcess cover;
};

// wake_ resets itself when a wait returns on it, so each signal makes run drain the queued changes
// once.
WinGuardService::WinGuardService(SessionLauncher& launcher, PasswordStore& passwords, GuardPaths paths,
                                 MachineWrites writes, Log& log)
    : launcher_(launcher), passwords_(passwords), paths_(std::move(paths)), writes_(std::move(writes)), log_(log),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

// Covers are ended, but clients only lose their handle here; the client processes themselves are
// not terminated.
WinGuardService::~WinGuardService() {
  for (auto& [id, s] : sessions_) {
    setCovered(*s, false);
    if (s->client.process) CloseHandle(s->client.process);
  }
  if (wake_) CloseHandle(wake_);
}

// Runs on the control handler's thread, so it only queues the change under the mutex and wakes
// run, which handles it on its own thread.
void WinGuardService::sessionChanged(DWORD event, DWORD session) {
  std::lock_guard lock(changesMutex_);
  changes_.emplace_back(event, session);
  SetEvent(wake_);
}

void WinGuardService::startSessions() {
  if (launcher_.development()) {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    log_.write("ovguard", "development mode: the client runs as the current user in session " + number(session) +
                              " (WTSQueryUserToken is not used)");
    handleSessionChange(WTS_SESSION_LOGON, session);
    return;
  }
  WTS_SESSION_INFOW* list = nullptr;
  DWORD count = 0;
  if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list, &count)) {
    log_.write("ovguard", "cannot list the desktop sessions (error " + number(GetLastError()) + ")");
    return;
  }
  if (count == 0) {
    // Nothing listed (Wine lists no sessions): the console's session at least.
    const DWORD console = WTSGetActiveConsoleSessionId();
    log_.write("ovguard", "no desktop session listed: trying the console's session " + number(console));
    // 0xFFFFFFFF is what WTSGetActiveConsoleSessionId returns when no session is attached to the
    // console.
    if (console != 0xFFFFFFFF) handleSessionChange(WTS_SESSION_LOGON, console);
  }
  for (DWORD i = 0; i < count; ++i) {
    log_.write("ovguard", "session " + number(list[i].SessionId) + " is " +
                              (list[i].State == WTSActive ? "active" : "not active (state " + number(list[i].State) + ")"));
    // Sessions that are not active now get a client from a later logon, connect or unlock
    // notification.
    if (list[i].State == WTSActive) handleSessionChange(WTS_SESSION_LOGON, list[i].SessionId);
  }
  WTSFreeMemory(list);
}

// Logon, connect and unlock create a Session for an unknown id; a known one whose client runs is
// only covered. Lock, disconnect and other events change nothing.
void WinGuardService::handleSessionChange(DWORD event, DWORD session) {
  auto it = sessions_.find(session);
  switch (event) {
    case WTS_SESSION_LOGON:
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
    case WTS_SESSION_UNLOCK:
      if (it == sessions_.end()) {
        // Without a token no Session is kept, so a later event for the same id tries again.
        if (launcher_.userSid(session).empty()) {
          log_.write("ovguard", "no user's token for session " + number(session) + " (error " +
                                    number(GetLastError()) + "): nobody logged on there yet");
          return;
        }
        auto s = std::make_unique<Session>();
        s->id = session;
        Session& ref = *s;
        sessions_[session] = std::move(s);
        log_.write("ovguard", "session " + number(session) + " started: starting its client");
        // A client left from before this service's start (a restart of the
        // service, an update) is replaced under the cover: a second one
        // would only end again at once.
        setCovered(ref, true);
        endStrayClients(session);
        startClient(ref);
      } else if (it->second->client.process) {
        // Back at the desktop: covered until the client's next good heartbeat.
        setCovered(*it->second, true);
      }
      return;
    case WTS_SESSION_LOGOFF:
      if (it != sessions_.end()) endSession(session);
      return;
    default:
      return;
  }
}

void WinGuardService::endStrayClients(DWORD session) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    DWORD inSession = 0;
    if (!ProcessIdToSessionId(entry.th32ProcessID, &inSession) || inSession != session) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 entry.th32ProcessID);
    if (!process) continue;
    wchar_t image[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    // Only processes of this session whose full image path equals paths_.client, compared without
    // case, are ended.
    if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, paths_.client.c_str()) == 0) {
      log_.write("ovguard", "ending a client of session " + number(session) + " left from before (process " +
                                number(entry.th32ProcessID) + ")");
      TerminateProcess(process, 1);
      // Waiting up to five seconds lets the old client go before startClient starts the new one.
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
}

void WinGuardService::endSession(DWORD session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  log_.write("ovguard", "session " + number(session) + " ended");
  setCovered(*it->second, false);
  if (it->second->client.process) CloseHandle(it->second->client.process);
  // Replies still in pending_ for this id are dropped by tick, which no longer finds the session.
  sessions_.erase(it);
}

// Resets the per-client flags and bumps serial, so answers and messages meant for an earlier
// client are discarded. The pipe is made before the process, with the user's SID for its rights,
// and its name reaches the client only through OV_GUARD_PIPE. On either failure the session is
// covered and tick retries after kLongestPauseMs.
void WinGuardService::startClient(Session& s) {
  s.restartAt.reset();
  s.connected = false;
  s.closeAsked = false;
  s.killed = false;
  s.frames = guard::FrameReader();
  ++s.serial;
  s.pipe = GuardPipe::create(launcher_.userSid(s.id));
  if (!s.pipe || !s.pipe->listen()) {
    log_.write("ovguard", "cannot make the client's pipe in session " + number(s.id) + ": trying again");
    s.pipe.reset();
    s.restartAt = Clock::now() + std::chrono::milliseconds(guard::ClientRestarts::kLongestPauseMs);
    setCovered(s, true);
    return;
  }
  auto started = launcher_.start(s.id, paths_.client, L"", {L"OV_GUARD_PIPE=" + s.pipe->name()});
  if (!started) {
    log_.write("ovguard", "cannot start the client in session " + number(s.id) + " (error " +
                              number(GetLastError()) + "): trying again");
    s.pipe.reset();
    s.restartAt = Clock::now() + std::chrono::milliseconds(guard::ClientRestarts::kLongestPauseMs);
    setCovered(s, true);
    return;
  }
  s.client = *started;
  s.startedAt = Clock::now();
  s.liveness.emplace(s.startedAt);
  log_.write("ovguard", "client started in session " + number(s.id) + " (process " + number(s.client.pid) + ")");
}

// Collects the exit code and lifetime for ClientRestarts::onEnd; a close request counts only if
// the service did not kill the client itself. With neither restart nor log-off the session is
// final: uncovered and skipped by tick. A log-off is not sent in development mode and is still
// followed by a restart after kLongestPauseMs; otherwise the session may be disconnected and the
// client restarts after the decided delay.
void WinGuardService::onClientEnded(Session& s) {
  DWORD code = 0;
  GetExitCodeProcess(s.client.process, &code);
  CloseHandle(s.client.process);
  s.client = {};
  s.pipe.reset();
  s.liveness.reset();
  guard::ClientEnd end;
  end.exited = true;
  end.code = static_cast<int>(code);
  end.livedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.startedAt).count();
  end.closeAsked = s.closeAsked && !s.killed;
  const auto d = s.restarts.onEnd(end);
  log_.write("ovguard", "the client of session " + number(s.id) + " ended (" + guard::describe(end) + "): " + d.why);
  if (!d.restart && !d.terminateSession) {
    s.final = true;
    setCovered(s, false);
    return;
  }
  setCovered(s, true);
  if (d.terminateSession) {
    log_.write("ovguard", "logging off session " + number(s.id));
    if (!launcher_.development()) WTSLogoffSession(WTS_CURRENT_SERVER_HANDLE, s.id, FALSE);
    s.restartAt = Clock::now() + std::chrono::milliseconds(guard::ClientRestarts::kLongestPauseMs);
    return;
  }
  if (d.lockSession && !launcher_.development()) WTSDisconnectSession(WTS_CURRENT_SERVER_HANDLE, s.id, FALSE);
  s.restartAt = Clock::now() + std::chrono::milliseconds(d.delayMs);
}

void WinGuardService::onConnected(Session& s) {
  const DWORD pid = s.pipe->clientPid();
  DWORD session = 0;
  // The pid must be nonzero, equal to the started client's and in the same session, or the
  // connection is dropped and the pipe listens again.
  const bool sameSession = ProcessIdToSessionId(pid, &session) && session == s.id;
  // The process id is the one of the process this service started and still
  // holds open: it cannot have been given to another process meanwhile.
  if (pid == 0 || pid != s.client.pid || !sameSession) {
    log_.write("ovguard", "refused a connection to the client's pipe in session " + number(s.id) + " from process " +
                              number(pid) + ": not the client it started");
    s.pipe->drop();
    s.pipe->listen();
    return;
  }
  s.connected = true;
  log_.write("ovguard", "the client of session " + number(s.id) + " is connected");
  s.pipe->read();
}

void WinGuardService::onPipe(Session& s) {
  std::string bytes;
  switch (s.pipe->complete(&bytes)) {
    case GuardPipe::Event::None:
      return;
    case GuardPipe::Event::Connected:
      return onConnected(s);
    case GuardPipe::Event::Closed:
      // Only the client it started may connect again: the same checks.
      s.connected = false;
      s.pipe->drop();
      s.pipe->listen();
      return;
    case GuardPipe::Event::Data:
      break;
  }
  // handle may start a new client; the loop stops once the pipe is gone or serial has moved on, so
  // frames from the old client are not handled for the new one.
  const unsigned serial = s.serial;
  s.frames.feed(bytes);
  while (auto m = s.frames.next()) {
    handle(s, *m);
    if (!s.pipe || s.serial != serial) return;
  }
  if (s.frames.failed()) {
    log_.write("ovguard", "a malformed request in session " + number(s.id) + ": connection closed");
    s.connected = false;
    s.frames = guard::FrameReader();
    s.pipe->drop();
    s.pipe->listen();
    return;
  }
  s.pipe->read();
}

void WinGuardService::reply(Session& s, std::uint32_t id, bool ok) {
  // Nothing is sent without a connected client; a failed write is treated as a lost client, and
  // the pipe waits for a new connection.
  if (!s.pipe || !s.connected) return;
  if (!s.pipe->write(guard::encode({MessageType::Reply, id, {ok ? "1" : "0"}}))) {
    s.connected = false;
    s.pipe->drop();
    s.pipe->listen();
  }
}

void WinGuardService::handle(Session& s, const Message& m) {
  const auto& f = m.fields;
  switch (m.type) {
    case MessageType::SaveMachineValue:
      return reply(s, m.id, saveValue(s, f));
    case MessageType::SetPassword: {
      // The message must carry exactly one field; anything else is refused without touching the
      // store.
      const bool ok = f.size() == 1 && passwords_.set(f[0]);
      if (!ok) log_.write("ovguard", "the security password could not be stored");
      return reply(s, m.id, ok);
    }
    case MessageType::CheckPassword:
      return checkPassword(s, m);
    case MessageType::CloseAsked:
      s.closeAsked = true;
      log_.write("ovguard", "the café's close command reached the client of session " + number(s.id));
      return reply(s, m.id, true);
    case MessageType::SetDisallowedUrls:
      return reply(s, m.id, writes_.policies(f));
    case MessageType::SetShutdownBlocked:
      // Nothing on the service's side blocks a shutdown on Windows: the
      // client's lock-time policies take the buttons away.
      return reply(s, m.id, false);
    case MessageType::LockShown:
      return;  // a page that loaded proves nothing
    case MessageType::LockStatus: {
      // A status needs a live-client record and two fields; only a beat that liveness accepts can
      // uncover, and only when the mode it then gives is Hidden.
      if (!s.liveness || f.size() != 2) return;
      const auto now = Clock::now();
      if (!s.liveness->beat(now, f[0], f[1])) return;
      if (s.liveness->mode(now) == guard::CoverMode::Hidden) setCovered(s, false);
      return;
    }
    case MessageType::Reply:
    case MessageType::CoverWindows:  // the service's own messages
    case MessageType::TakeGrabs:
      // Receiving one of these types ends the connection.
      s.connected = false;
      s.pipe->drop();
      s.pipe->listen();
      return;
  }
}

// The network values only for a while after staff typed the password for
// them to this client; the café's security flag always.
bool WinGuardService::saveValue(Session& s, const std::vector<std::string>& f) {
  // Three fields: the first two must pass clientMayWrite, and the second and third are the name
  // and value handed to writes_.setting.
  if (f.size() != 3 || !guard::clientMayWrite(f[0], f[1])) {
    log_.write("ovguard", "refused to write a machine setting the client may not write");
    return false;
  }
  // Values that need the staff password are written only before settingsUntil, which a right
  // password with the settings purpose moves forward in tick.
  if (guard::needsStaffPassword(f[0], f[1]) && Clock::now() >= s.settingsUntil) {
    log_.write("ovguard", "refused to write NetConfig\\" + f[1] + " in session " + number(s.id) +
                              ": the security password was not given for the network settings");
    return false;
  }
  return writes_.setting(f[1], f[2]);
}

void WinGuardService::checkPassword(Session& s, const Message& m) {
  const auto& f = m.fields;
  const std::string purpose = f.size() == 2 ? f[1] : "";
  // Right and wrong answers both wait: the throttle gives the delay, and the purpose is taken only
  // from a second field.
  const bool right = (f.size() == 1 || f.size() == 2) && passwords_.check(f[0]);
  const int delay = s.throttle.delayFor(right);
  if (!right) log_.write("ovguard", "a wrong security password in session " + number(s.id));
  pending_.push_back({s.id, s.serial, m.id, right, purpose, Clock::now() + std::chrono::milliseconds(delay)});
  // Keeps the earliest due answer first for tick; answers due at the same time stay in arrival
  // order.
  std::stable_sort(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
}

void WinGuardService::setCovered(Session& s, bool covered) {
  // Nothing happens when the session is already in the wanted state, so callers may cover or
  // uncover repeatedly.
  if (covered == (s.cover.process != nullptr)) return;
  if (!covered) {
    TerminateProcess(s.cover.process, 0);
    CloseHandle(s.cover.process);
    s.cover = {};
    log_.write("ovguard", "session " + number(s.id) + " uncovered");
    return;
  }
  auto started = launcher_.start(s.id, paths_.cover, L"", {});
  // A cover that cannot start leaves the session uncovered; the next call that asks for the cover
  // tries again.
  if (!started) {
    log_.write("ovguard", "cannot start the cover in session " + number(s.id) + " (error " + number(GetLastError()) +
                              ")");
    return;
  }
  s.cover = *started;
  log_.write("ovguard", "session " + number(s.id) + " covered");
}

void WinGuardService::tick() {
  const auto now = Clock::now();
  // Password answers whose delay is over; a right one opens its action first.
  while (!pending_.empty() && pending_.front().due <= now) {
    const PendingReply p = pending_.front();
    pending_.pop_front();
    auto it = sessions_.find(p.session);
    // An answer for a session that is gone, or whose client was replaced since the check, is
    // dropped.
    if (it == sessions_.end() || it->second->serial != p.serial) continue;
    Session& s = *it->second;
    if (p.right && p.purpose == guard::kCheckForClose) {
      s.closeAsked = true;
      log_.write("ovguard", "the security password was given to close the client of session " + number(s.id));
    } else if (p.right && p.purpose == guard::kCheckForSettings) {
      s.settingsUntil = now + std::chrono::milliseconds(Guard::kSettingsUnlockMs);
      log_.write("ovguard", "the security password was given for the network settings in session " + number(s.id));
    }
    reply(s, p.id, p.right);
  }
  for (auto& [id, s] : sessions_) {
    if (s->final) continue;
    if (s->restartAt && *s->restartAt <= now) {
      startClient(*s);
      continue;
    }
    if (!s->liveness || !s->client.process) continue;
    const auto mode = s->liveness->mode(now);
    if (mode == guard::CoverMode::Covering) setCovered(*s, true);
    // killed makes the termination happen once; the process's end then signals its handle in run,
    // which calls onClientEnded.
    if (auto why = s->liveness->endReason(now); why && !s->killed) {
      log_.write("ovguard", "ending the client of session " + number(s->id) + ": " + *why);
      s->killed = true;
      TerminateProcess(s->client.process, 1);
    }
  }
}

void WinGuardService::run(HANDLE stop) {
  startSessions();
  for (;;) {
    // Rebuilt each pass because sessions, clients and pipes come and go; index 0 is stop, 1 is
    // wake_, and index n from 2 on belongs to owners[n - 2].
    std::vector<HANDLE> handles{stop, wake_};
    std::vector<std::pair<Session*, bool>> owners;  // the session and whether it is its client
    for (auto& [id, s] : sessions_) {
      if (s->client.process) {
        handles.push_back(s->client.process);
        owners.emplace_back(s.get(), true);
      }
      if (s->pipe) {
        handles.push_back(s->pipe->event());
        owners.emplace_back(s.get(), false);
      }
    }
    // When several handles are signalled the wait reports the lowest index; the others stay
    // signalled for a later pass.
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kTickMs);
    if (r == WAIT_OBJECT_0) return;
    if (r == WAIT_FAILED) {
      // Not expected (a handle of ours went bad): no busy loop meanwhile.
      log_.write("ovguard", "waiting failed (error " + number(GetLastError()) + ")");
      Sleep(kTickMs);
    }
    if (r == WAIT_OBJECT_0 + 1) {
      std::deque<std::pair<DWORD, DWORD>> changes;
      {
        std::lock_guard lock(changesMutex_);
        // Swapping out the queue keeps the lock short, so sessionChanged never waits while
        // sessions are being handled.
        changes.swap(changes_);
      }
      for (auto [event, session] : changes) handleSessionChange(event, session);
    } else if (r >= WAIT_OBJECT_0 + 2 && r < WAIT_OBJECT_0 + handles.size()) {
      auto [s, isClient] = owners[r - WAIT_OBJECT_0 - 2];
      if (isClient)
        onClientEnded(*s);
      else if (s->pipe)
        onPipe(*s);
    }
    tick();
  }
}

}  // namespace ov::win32
