#include "guard/guard_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "guard/client_launcher.h"
#include "guard/peer.h"
#include "guard/xauthority.h"
#include "platform/ports/guard.h"

namespace ov::guard {
namespace {

constexpr int kForeignScanMs = 300;
constexpr int kReconcileMs = 2000;
constexpr int kClientCheckMs = 100;
// A refused grab is asked again after 5 ms, then less and less often: a
// program that holds the keyboard must not keep this thread busy.
constexpr int kFirstGrabRetryMs = 5;
constexpr int kLongestGrabRetryMs = 20;
constexpr int kReconnectMs = 200;
constexpr int kCollectMs = 500;
// How long the loop waits for a killed client to end before it asks for
// the grabs (a big process takes some milliseconds to end).
constexpr int kEndWaitMs = 100;

const char* modeName(CoverMode mode) {
  switch (mode) {
    case CoverMode::Hidden: return "removed";
    case CoverMode::Backdrop: return "a backdrop below the lock";
    case CoverMode::Holding: return "holding the grabs below the lock";
    case CoverMode::Covering: return "covering and grabbing";
  }
  return "?";
}

std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

GuardService::GuardService(EventLoop& loop, GuardConfig config, Log& log, BrowserPolicyWriter& policies)
    : loop_(loop),
      config_(std::move(config)),
      log_(log),
      policies_(policies),
      passwords_(config_.passwordFile),
      settings_(config_.registryDirectory, log) {}

GuardService::~GuardService() {
  for (auto& [fd, c] : connections_) close(fd);
}

bool GuardService::start() {
  mkdir(parentFolder(config_.passwordFile).c_str(), 0700);
  logind_ = std::make_unique<Logind>(config_.busAddress, log_);
  if (!logind_->connected()) return false;
  inhibitor_ = std::make_unique<ShutdownInhibitor>(*logind_);
  reset_ = std::make_unique<SessionReset>(*logind_, log_, ResetSettings{config_.homeTemplate, config_.lingerFolder});
  if (auto account = customerAccount(settings_.text("CustomerAccount"), log_)) reset_->disableLinger(*account);
  logind_->onChange([this] { loop_.after(0, [this] { reconcile(); }); });
  loop_.watch(logind_->fileDescriptor(), [this] { logind_->process(); });
  // Signals can be missed (a restart of logind): look again now and then.
  reconcile();
  struct Repeat {
    static void every(EventLoop& loop, int ms, std::function<void()> task) {
      loop.after(ms, [&loop, ms, task] {
        task();
        every(loop, ms, task);
      });
    }
  };
  Repeat::every(loop_, kReconcileMs, [this] { reconcile(); });
  Repeat::every(loop_, kForeignScanMs, [this] { endForeignClients(); });
  Repeat::every(loop_, kClientCheckMs, [this] { checkClients(); });
  return true;
}

void GuardService::reconcile() {
  std::set<std::string> present;
  for (const auto& info : logind_->sessions()) {
    if (!info.guarded()) {
      if (ignored_.insert(info.id).second)
        log_.write("ovguard", "not a customer's X11 session on a seat: " + info.id + " (type " + info.type + ", class " +
                                  info.sessionClass + ", seat " + info.seat + ", display " + info.display + ")");
      continue;
    }
    present.insert(info.id);
    if (!sessions_.count(info.id)) addSession(info);
  }
  std::vector<std::string> gone;
  for (const auto& [id, s] : sessions_)
    if (!present.count(id)) gone.push_back(id);
  for (const auto& id : gone) removeSession(id);
}

void GuardService::addSession(const SessionInfo& info) {
  auto s = std::make_unique<Session>();
  s->info = info;
  s->restarts = ClientRestarts(settings_.number("ClientRestartLimit", ClientRestarts::kDefaultTerminateAfter));
  const std::string xauthority = xauthorityOfProcess(info.leader);
  auto account = customerAccount(settings_.text("CustomerAccount"), log_);
  if (account && account->uid == info.uid) s->customer = std::move(account);
  // The cover left up by the end of the last customer's session stays.
  s->cover = coverLeftOn(info.display, s->coverFd);
  const bool adopted = s->cover != nullptr;
  if (!adopted) s->cover = std::make_unique<Cover>(info.display, readXCookie(xauthority, info.display, info.uid));
  log_.write("ovguard", "guarding session " + info.id + " of " + info.user + " on " + info.display +
                            (s->customer ? " (the customer account)" : ""));
  Session& ref = *s;
  sessions_[info.id] = std::move(s);
  // Covered from the start: the desktop opens only under the client's lock.
  showCover(ref);
  if (adopted && !ref.cover->shown()) {
    // Another X server: a cover of its own, with the new session's key.
    ref.cover = std::make_unique<Cover>(info.display, readXCookie(xauthority, info.display, info.uid));
    showCover(ref);
  }
  endForeignClients();
  startClientIn(ref);
}

void GuardService::removeSession(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  log_.write("ovguard", "session " + id + " ended");
  // A customer who logs out leaves nothing behind either.
  if (s.customer && !s.ending && customerSessions_.hadCustomer(id)) endCustomerSession(s);
  if (s.restartTimer) loop_.cancel(s.restartTimer);
  if (s.grabTimer) loop_.cancel(s.grabTimer);
  if (s.reconnectTimer) loop_.cancel(s.reconnectTimer);
  if (s.client > 0) kill(s.client, SIGTERM);
  for (auto c = connections_.begin(); c != connections_.end();) {
    auto next = std::next(c);
    if (c->second.session == id) closeConnection(c->first);
    c = next;
  }
  customerSessions_.forget(id);
  if (s.ending && s.cover->shown()) {
    auto earlier = waitingCovers_.find(s.info.display);
    if (earlier != waitingCovers_.end() && earlier->second.fd >= 0) loop_.unwatch(earlier->second.fd);
    waitingCovers_[s.info.display] = WaitingCover{std::move(s.cover), s.coverFd};
    s.coverFd = -1;
  } else if (s.coverFd >= 0) {
    loop_.unwatch(s.coverFd);
  }
  sessions_.erase(it);
}

// A shown cover of an ended customer session on the display, taken from it.
std::unique_ptr<Cover> GuardService::coverLeftOn(const std::string& display, int& fd) {
  if (auto w = waitingCovers_.find(display); w != waitingCovers_.end()) {
    auto cover = std::move(w->second.cover);
    fd = w->second.fd;
    waitingCovers_.erase(w);
    return cover;
  }
  for (auto& [id, other] : sessions_) {
    if (!other->ending || other->info.display != display || !other->cover->shown()) continue;
    if (other->grabTimer) loop_.cancel(other->grabTimer);
    other->grabTimer = 0;
    fd = other->coverFd;
    other->coverFd = -1;
    auto cover = std::move(other->cover);
    other->cover = std::make_unique<Cover>(display, std::nullopt);  // never shown
    return cover;
  }
  return nullptr;
}

void GuardService::startClientIn(Session& s) {
  s.restartTimer = 0;
  s.closeAsked = false;  // each client earns its own close
  s.lockHeld = false;
  // The client's one way to the service: its end of a fresh socket pair.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    log_.write("ovguard", "cannot make the client's channel in session " + s.info.id + ": " + std::strerror(errno));
    clientEnded(s, {true, 127, 0});
    return;
  }
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  LaunchSettings launch{config_.clientPath, xauthorityOfProcess(s.info.leader), config_.clientEnvironment};
  s.client = startClient(s.info, launch, pair[1]);
  close(pair[1]);
  s.started = EventLoop::Clock::now();
  if (s.client < 0) {
    close(pair[0]);
    log_.write("ovguard", "cannot start the client in session " + s.info.id + ": " + std::strerror(errno));
    clientEnded(s, {true, 127, 0});
    return;
  }
  s.liveness = std::make_unique<ClientLiveness>(s.started);
  s.channel = pair[0];
  connections_[pair[0]] = Connection{s.info.id, {}, ++connectionSerial_};
  loop_.watch(pair[0], [this, fd = pair[0]] { onReadable(fd); });
  log_.write("ovguard", "started the client in session " + s.info.id + " as " + s.info.user + ", process " +
                            std::to_string(s.client));
  // The cover is made ahead, so that it goes up at once when needed.
  if (s.cover->prepare()) watchCover(s);
  // A cover up now lets the new lock above it (and leaves the overlay),
  // holding the grabs until that lock is up and asks for them.
  s.toldWindows.clear();
  if (s.cover->mode() != CoverMode::Hidden) setCover(s, s.liveness->mode(s.started));
  tellCoverWindows(s);
  refuseIfTraced(s);
}

void GuardService::watchCover(Session& s) {
  const int fd = s.cover->fileDescriptor();
  if (fd == s.coverFd) return;
  if (s.coverFd >= 0) loop_.unwatch(s.coverFd);
  s.coverFd = fd;
  if (fd < 0) return;
  watchCoverFd(s.cover.get(), fd);
}

// The callback names the cover, not its session: a cover moves from an
// ended customer session to the waiting covers and on to the next session.
void GuardService::watchCoverFd(Cover* cover, int fd) {
  loop_.watch(fd, [this, cover] { onCoverEvents(cover); });
}

void GuardService::onCoverEvents(Cover* cover) {
  cover->processEvents();
  for (auto& [id, s] : sessions_) {
    if (s->cover.get() != cover) continue;
    if (cover->connected()) {
      tellCoverWindows(*s);
      return scheduleGrab(*s);
    }
    // The connection was closed (the cover's client killed by another
    // program): it is made again while the cover is wanted.
    loop_.unwatch(s->coverFd);
    s->coverFd = -1;
    if (cover->mode() == CoverMode::Hidden) return;
    log_.write("ovguard", "the cover of session " + id + " lost its display connection: covering again");
    return reconnectCover(id);
  }
  for (auto w = waitingCovers_.begin(); w != waitingCovers_.end(); ++w) {
    if (w->second.cover.get() != cover || cover->connected()) continue;
    loop_.unwatch(w->second.fd);
    // Connected again at once, or the X server itself is gone.
    if (!cover->setMode(cover->mode())) {
      waitingCovers_.erase(w);
      return;
    }
    w->second.fd = cover->fileDescriptor();
    return watchCoverFd(cover, w->second.fd);
  }
}

void GuardService::reconnectCover(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  s.reconnectTimer = 0;
  if (s.cover->connected() || s.cover->mode() == CoverMode::Hidden) return;
  if (s.cover->setMode(s.cover->mode())) {
    watchCover(s);
    tellCoverWindows(s);
    return scheduleGrab(s);
  }
  s.reconnectTimer = loop_.after(kReconnectMs, [this, id] { reconnectCover(id); });
}

void GuardService::showCover(Session& s) { setCover(s, CoverMode::Covering); }

void GuardService::hideCover(Session& s) { setCover(s, CoverMode::Hidden); }

void GuardService::setCover(Session& s, CoverMode mode, bool waitForGrabs) {
  const CoverMode before = s.cover->mode();
  // A covering cover steps below a new lock while it comes up; a removed
  // cover stays removed while a lock that held comes back (the grace), so
  // that it never shows over the lock itself or fights it for the grabs.
  if ((mode == CoverMode::Backdrop || mode == CoverMode::Holding) && before == CoverMode::Hidden)
    mode = CoverMode::Hidden;
  // What an ended client left on the display goes before the cover does.
  if (mode == CoverMode::Hidden && s.freeRetained) {
    s.cover->freeRetained();
    s.freeRetained = false;
  }
  const bool set = s.cover->setMode(mode, waitForGrabs);
  // Logged once the cover is in its mode: the log must not delay the grab.
  if (mode != before) {
    if (mode == CoverMode::Hidden)
      log_.write("ovguard", "the lock is up in session " + s.info.id + ": cover removed");
    else
      log_.write("ovguard", std::string("the cover of session ") + s.info.id + " is " + modeName(mode));
  }
  if (!set) {
    if (mode != before) log_.write("ovguard", "cannot cover the display " + s.info.display + " of session " + s.info.id);
    if (!s.reconnectTimer)
      s.reconnectTimer = loop_.after(kReconnectMs, [this, id = s.info.id] { reconnectCover(id); });
    return;
  }
  watchCover(s);
  if (mode != CoverMode::Covering) s.grabDelayMs = 0;
  tellCoverWindows(s);
  scheduleGrab(s);
}

// The client's lock leaves exactly these windows alone when it takes the
// keyboard and the pointer from other programs.
void GuardService::tellCoverWindows(Session& s) {
  std::vector<unsigned> windows = s.cover->windows();
  if (s.channel < 0 || windows.empty() || windows == s.toldWindows) return;
  std::vector<std::string> fields;
  for (unsigned w : windows) fields.push_back(std::to_string(w));
  if (tell(s.channel, {MessageType::CoverWindows, 0, fields})) s.toldWindows = std::move(windows);
}

bool GuardService::tell(int fd, const Message& m) {
  if (!connections_.count(fd)) return false;
  const std::string frame = encode(m);
  if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) return true;
  closeConnection(fd);
  return false;
}

// The grabs of a client that just ended go only when the X server has seen
// it go; a program of the customer's may hold them for longer.
void GuardService::scheduleGrab(Session& s) {
  freeDeadClientWindows(s);
  const CoverMode mode = s.cover->mode();
  if ((mode != CoverMode::Covering && mode != CoverMode::Holding) || s.cover->grabbed()) {
    s.grabDelayMs = 0;
    return;
  }
  if (s.grabTimer) return;
  s.grabDelayMs = s.grabDelayMs ? std::min(s.grabDelayMs * 2, kLongestGrabRetryMs) : kFirstGrabRetryMs;
  s.grabTimer = loop_.after(s.grabDelayMs, [this, id = s.info.id] { retryGrab(id); });
}

// A killed client's lock window, kept by the X server, covers the display
// until the service's cover is up and holds both grabs: the display is
// never open in between.
void GuardService::freeDeadClientWindows(Session& s) {
  const CoverMode mode = s.cover->mode();
  if (!s.freeRetained || (mode != CoverMode::Covering && mode != CoverMode::Holding) || !s.cover->grabbed()) return;
  s.cover->freeRetained();
  s.freeRetained = false;
}

void GuardService::retryGrab(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  Session& s = *it->second;
  s.grabTimer = 0;
  // The answers to the last grab requests may have been read off the
  // socket already (while going up waited for the server): a socket with
  // nothing left to read would never bring them.
  onCoverEvents(s.cover.get());
  if (!s.cover->connected()) return;
  s.cover->grab();
  scheduleGrab(s);
}

// Ten times a second: what the running clients' reports (or their silence)
// mean for the cover, and whether a client must be replaced.
void GuardService::checkClients() {
  std::vector<Session*> running;
  for (auto& [id, s] : sessions_)
    if (s->client > 0 && s->liveness && !s->ending) running.push_back(s.get());
  for (Session* s : running) checkClient(*s);
}

void GuardService::checkClient(Session& s) {
  if (refuseIfTraced(s)) return;
  const auto now = EventLoop::Clock::now();
  // Covered before anything else. A client that still runs (silent, or
  // its lock not up) keeps the grabs it holds: going up does not wait for
  // them, the timer asks for them again. Only a dying one lets go at once.
  setCover(s, s.liveness->mode(now), s.liveness->channelGone());
  if (const auto why = s.liveness->endReason(now)) endClient(s, *why);
}

// A traced client may say anything its tracer wants: it is not answered
// again, and ended.
bool GuardService::refuseIfTraced(Session& s) {
  // A client whose channel closed is dying or gone: nothing it says is
  // heard, and its threads' status files wait for its memory to go.
  if (s.client <= 0 || !s.liveness || s.liveness->channelGone()) return false;
  // Once the client's end of its channel is closed it is dying: the loop
  // must hear of that at once, not after every thread's status file.
  const int channel = s.channel;
  const auto tracer = tracerOf(s.client, [channel] {
    pollfd p{channel, POLLRDHUP, 0};
    return channel < 0 || poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  });
  if (!tracer || *tracer == 0) return false;
  log_.write("ovguard", "refused the client of session " + s.info.id + " (process " + std::to_string(s.client) +
                            "): it is traced by process " + std::to_string(*tracer));
  s.liveness->traced();
  endClient(s, "it is traced by another process");
  return true;
}

// Covers, stops listening to the client and kills it; its end (SIGCHLD)
// starts the next one. The client is alive and keeps its grabs until it is
// gone (a stopped one for good): the cover goes up over it without waiting
// for them, and takes them once the client's end has closed its X
// connection. Asking for them before that is refused again and again,
// and this real-time thread asking would keep the CPU from the X server,
// which must show the cover, and from the client, which must die.
void GuardService::endClient(Session& s, const std::string& why) {
  setCover(s, CoverMode::Covering, false);
  if (s.channel >= 0) closeConnection(s.channel);
  kill(s.client, SIGKILL);
  awaitProcessEnd(s.client, kEndWaitMs);
  s.cover->takeGrabs();
  log_.write("ovguard", "ending the client of session " + s.info.id + " (process " + std::to_string(s.client) +
                            "): " + why);
  s.lockHeld = s.lockHeld || (s.liveness && s.liveness->everHeld());
  s.liveness.reset();
  const pid_t pid = s.client;
  loop_.after(kCollectMs, [this, id = s.info.id, pid] { collectEnded(id, pid); });
}

// A killed client whose end is not reported: its tracer holds its exit
// back (a tracer is told first, its parent only once the tracer collects
// it). A dead client is replaced all the same.
void GuardService::collectEnded(const std::string& id, pid_t pid) {
  auto it = sessions_.find(id);
  if (it == sessions_.end() || it->second->client != pid) return;
  Session& s = *it->second;
  if (!processEnded(pid)) {
    loop_.after(kCollectMs, [this, id, pid] { collectEnded(id, pid); });
    return;
  }
  clientEnded(s, {false, SIGKILL, std::chrono::duration_cast<std::chrono::milliseconds>(EventLoop::Clock::now() - s.started).count()});
}

GuardService::Session* GuardService::sessionWithClient(pid_t pid) {
  for (auto& [id, s] : sessions_)
    if (s->client == pid && pid > 0) return s.get();
  return nullptr;
}

void GuardService::onChildStopped(pid_t pid) {
  Session* s = sessionWithClient(pid);
  if (!s || !s->liveness) return;
  s->liveness->stopped();
  endClient(*s, "it was stopped");
}

void GuardService::onChildEnded(pid_t pid, int status) {
  Session* s = sessionWithClient(pid);
  if (!s) return;
  const bool exited = WIFEXITED(status);
  clientEnded(*s, {exited, exited ? WEXITSTATUS(status) : WTERMSIG(status),
                   std::chrono::duration_cast<std::chrono::milliseconds>(EventLoop::Clock::now() - s->started).count()});
}

void GuardService::clientEnded(Session& session, const ClientEnd& how) {
  Session* s = &session;
  ClientEnd end = how;
  end.closeAsked = s->closeAsked;
  end.lockHeld = s->lockHeld || (s->liveness && s->liveness->everHeld());
  s->freeRetained = true;
  // Covered first: nothing else may come between the end and the cover.
  if (!(end.exited && end.code == 0 && end.closeAsked) && !s->ending) showCover(*s);
  s->client = -1;
  s->liveness.reset();
  if (s->channel >= 0) closeConnection(s->channel);
  if (s->ending) {
    log_.write("ovguard", "the client of the ended session " + s->info.id + " ended with " + describe(end));
    return;
  }
  const RestartDecision d = s->restarts.onEnd(end);
  log_.write("ovguard", "the client of session " + s->info.id + " ended with " + describe(end) + ": " + d.why +
                            (d.restart ? "; starting it again" : ""));
  if (!d.restart && !d.terminateSession) {
    s->closed = true;
    hideCover(*s);
    return;
  }
  if (d.lockSession) logind_->lockSession(s->info.id);
  if (d.terminateSession) {
    // A customer who makes the client fail gets no session that outlives it.
    if (s->customer) return endCustomerSession(*s);
    logind_->terminateSession(s->info.id);
    return;
  }
  const std::string id = s->info.id;
  s->restartTimer = loop_.after(d.delayMs, [this, id] {
    auto it = sessions_.find(id);
    if (it != sessions_.end()) startClientIn(*it->second);
  });
}

// Any client of a guarded user that this service did not start is ended: a
// copy started by hand, with settings of the customer's choosing, never
// gets the lock.
void GuardService::endForeignClients() {
  if (sessions_.empty()) return;
  std::set<uid_t> users;
  std::set<pid_t> ours;
  for (const auto& [id, s] : sessions_) {
    users.insert(s->info.uid);
    if (s->client > 0) ours.insert(s->client);
  }
  DIR* proc = opendir("/proc");
  if (!proc) return;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long n = std::strtol(e->d_name, &end, 10);
    if (!end || *end || n <= 0) continue;
    const pid_t pid = static_cast<pid_t>(n);
    if (ours.count(pid)) continue;
    // The program first: one readlink, where a status file costs a look at
    // the process's memory (slow for a big one, and for a dying one).
    const std::string exe = executableOf(pid);
    if (exe != config_.clientPath && exe != config_.clientPath + " (deleted)") continue;
    if (ours.count(parentOf(pid))) continue;
    const auto owner = ownerOf(pid);
    if (!owner || !users.count(*owner)) continue;
    log_.write("ovguard", "ended a client this service did not start: process " + std::to_string(pid));
    kill(pid, SIGKILL);
  }
  closedir(proc);
}

void GuardService::onReadable(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    auto sit = sessions_.find(it->second.session);
    const bool clientsChannel = sit != sessions_.end() && sit->second->channel == fd;
    closeConnection(fd);
    if (clientsChannel) channelClosed(*sit->second);
    return;
  }
  // Nothing a traced client says is answered.
  auto sit = sessions_.find(it->second.session);
  if (sit == sessions_.end() || refuseIfTraced(*sit->second)) {
    if (connections_.count(fd)) closeConnection(fd);
    return;
  }
  it->second.reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  while (auto m = it->second.reader.next()) {
    handle(fd, it->second, *m);
    if (!connections_.count(fd)) return;
  }
  if (it->second.reader.failed()) {
    log_.write("ovguard", "a malformed request: connection closed");
    closeConnection(fd);
  }
}

// The client's end of its channel closes when it dies, at the moment the X
// server drops its connections (a kill's end is reported only later): its
// grabs are gone, so the cover takes them at once, while the lock window
// it kept covers the display.
void GuardService::channelClosed(Session& s) {
  if (s.client <= 0 || !s.liveness || s.ending) return;
  s.freeRetained = true;
  if (s.closeAsked) return;  // an asked close: its end decides
  s.lockHeld = s.lockHeld || s.liveness->everHeld();
  s.liveness->channelClosed(EventLoop::Clock::now());
  setCover(s, CoverMode::Covering);
}

void GuardService::closeConnection(int fd) {
  loop_.unwatch(fd);
  close(fd);
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  auto s = sessions_.find(it->second.session);
  if (s != sessions_.end() && s->second->channel == fd) s->second->channel = -1;
  connections_.erase(it);
}

void GuardService::reply(int fd, std::uint32_t id, bool ok) { tell(fd, {MessageType::Reply, id, {ok ? "1" : "0"}}); }

void GuardService::handle(int fd, Connection& c, const Message& m) {
  auto sit = sessions_.find(c.session);
  if (sit == sessions_.end()) return closeConnection(fd);
  Session& s = *sit->second;
  const auto& f = m.fields;
  switch (m.type) {
    case MessageType::SaveMachineValue:
      return reply(fd, m.id, saveValue(c, s, f));
    case MessageType::SetPassword: {
      const bool ok = f.size() == 1 && passwords_.set(f[0]);
      if (!ok) log_.write("ovguard", "the security password could not be stored");
      return reply(fd, m.id, ok);
    }
    case MessageType::CheckPassword:
      return checkPassword(fd, c, s, m);
    case MessageType::CloseAsked:
      s.closeAsked = true;
      log_.write("ovguard", "the café's close command reached the client of session " + s.info.id);
      return reply(fd, m.id, true);
    case MessageType::SetDisallowedUrls:
      return reply(fd, m.id, policies_.write(f));
    case MessageType::SetShutdownBlocked:
      return reply(fd, m.id, f.size() == 1 && inhibitor_->set(f[0] == "1"));
    case MessageType::LockShown:
      return;  // an older client's word that a page loaded: proves nothing
    case MessageType::LockStatus: {
      onLockStatus(s, f);
      if (s.ending || !s.liveness) return;
      const auto now = EventLoop::Clock::now();
      if (f.size() != 2 || !s.liveness->beat(now, f[0], f[1])) return;
      setCover(s, s.liveness->mode(now));
      // Its lock is up and waits: the backdrop's grabs are its to take now.
      if (s.cover->mode() == CoverMode::Backdrop && s.liveness->waitingForGrabs())
        tell(fd, {MessageType::TakeGrabs, 0, {}});
      return;
    }
    case MessageType::Reply:
    case MessageType::CoverWindows:
    case MessageType::TakeGrabs:
      return closeConnection(fd);  // the service's own messages
  }
}

// The client's heartbeat: the end of a customer's session ends the
// customer account's desktop session.
void GuardService::onLockStatus(Session& s, const std::vector<std::string>& fields) {
  if (s.ending || fields.empty()) return;
  char* end = nullptr;
  const long state = std::strtol(fields[0].c_str(), &end, 10);
  if (fields[0].empty() || *end) return;
  if (s.reportedState != state)
    log_.write("ovguard", "the client of session " + s.info.id + " reports state " + std::to_string(state));
  s.reportedState = state;
  if (s.customer && customerSessions_.report(s.info.id, static_cast<int>(state))) endCustomerSession(s);
}

void GuardService::endCustomerSession(Session& s) {
  // Covered and grabbed first; nothing of the customer's may run under it
  // again, so it stays until the next session's lock is up.
  s.ending = true;
  if (s.restartTimer) loop_.cancel(s.restartTimer);
  s.restartTimer = 0;
  showCover(s);
  log_.write("ovguard", "the customer's session in desktop session " + s.info.id +
                            " is over: ending the desktop session of " + s.customer->name);
  const auto start = EventLoop::Clock::now();
  // The grab the ended client held is free once it is gone.
  const ResetReport r = reset_->run(s.info.id, *s.customer, [&s] { s.cover->grab(); });
  log_.write("ovguard", "desktop session " + s.info.id + " reset in " +
                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               EventLoop::Clock::now() - start).count()) +
                            " ms (killing " + std::to_string(r.killMs) + " ms, home " + std::to_string(r.restoreMs) +
                            " ms); waiting for the next session");
  awaitNextSession(*s.customer, s.info.id);
  // logind's news that came in while the service waited for its answers
  // (the session gone, the next one started) is read already: handle it.
  loop_.after(0, [this] { logind_->process(); });
}

void GuardService::awaitNextSession(const CustomerAccount& account, const std::string& ended) {
  const uid_t uid = account.uid;
  const std::string name = account.name;
  const int waitMs = config_.nextSessionWaitMs;
  loop_.after(waitMs, [this, uid, name, ended, waitMs] {
    for (const auto& [id, s] : sessions_)
      if (s->info.uid == uid && !s->ending) return;
    log_.write("ovguard", "NO NEW SESSION of " + name + " " + std::to_string(waitMs) +
                              " ms after the end of session " + ended +
                              ": check the display manager's automatic log-in. The display stays covered.");
  });
}

// The network values only for a while after staff typed the password for
// them on this connection; the café's security flag always.
bool GuardService::saveValue(Connection& c, Session& s, const std::vector<std::string>& f) {
  if (f.size() != 3) return false;
  if (MachineSettings::needsStaffPassword(f[0], f[1]) && EventLoop::Clock::now() >= c.settingsUntil) {
    log_.write("ovguard", "refused to write NetConfig\\" + f[1] + " in session " + s.info.id +
                              ": the security password was not given for the network settings");
    return false;
  }
  return settings_.save(f[0], f[1], f[2]);
}

// A right answer opens what it was typed for, on this connection and for
// this client only, before the client hears it.
void GuardService::checkPassword(int fd, Connection& c, Session& s, const Message& m) {
  const auto& f = m.fields;
  const std::string purpose = f.size() == 2 ? f[1] : "";
  const bool right = (f.size() == 1 || f.size() == 2) && passwords_.check(f[0]);
  const int delay = s.throttle.delayFor(right);
  if (!right) log_.write("ovguard", "a wrong security password in session " + s.info.id);
  const std::uint32_t id = m.id;
  const unsigned serial = c.serial;
  const std::string session = s.info.id;
  loop_.after(delay, [this, fd, id, right, serial, purpose, session] {
    auto it = connections_.find(fd);
    auto sit = sessions_.find(session);
    if (it == connections_.end() || it->second.serial != serial || sit == sessions_.end()) return;
    if (right && purpose == kCheckForClose) {
      sit->second->closeAsked = true;
      log_.write("ovguard", "the security password was given to close the client of session " + session);
    } else if (right && purpose == kCheckForSettings) {
      it->second.settingsUntil = EventLoop::Clock::now() + std::chrono::milliseconds(Guard::kSettingsUnlockMs);
      log_.write("ovguard", "the security password was given for the network settings in session " + session);
    }
    reply(fd, id, right);
  });
}

}  // namespace ov::guard
