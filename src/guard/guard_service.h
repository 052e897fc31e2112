#pragma once
// ovguard: the root service that keeps every customer session of this PC
// locked by a client it started itself. It follows logind's sessions, starts
// the client in each graphical X11 session, covers the display whenever that
// client ends unasked, and answers the client's privileged requests (machine
// settings, the security password, browser policies, the shutdown
// inhibitor) on a channel that only the client it started holds: one end of
// a socket pair, handed to the client at its start. The client reports
// several times a second whether its lock holds; the service covers the
// display when it does not, and replaces a client that stays silent, is
// stopped or is traced.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "guard/browser_policy_writer.h"
#include "guard/client_liveness.h"
#include "guard/client_restarts.h"
#include "guard/cover.h"
#include "guard/customer_sessions.h"
#include "guard/event_loop.h"
#include "guard/logind.h"
#include "guard/machine_settings.h"
#include "guard/password_store.h"
#include "guard/password_throttle.h"
#include "guard/protocol.h"
#include "guard/session_reset.h"
#include "guard/shutdown_inhibitor.h"
#include "platform/ports/log.h"

namespace ov::guard {

struct GuardConfig {
  std::string busAddress;  // logind's bus; the system bus when empty
  std::string passwordFile = kDefaultPasswordFile;
  std::string registryDirectory = "/var/lib/orvane/registry";
  std::string clientPath = "/usr/lib/orvane/ovclient";
  std::vector<std::string> clientEnvironment;  // development builds only
  std::string homeTemplate = "/var/lib/orvane/home-template";
  std::string lingerFolder = "/var/lib/systemd/linger";
  // How long the display manager may take to log the customer account in
  // again after the end of a customer's session.
  int nextSessionWaitMs = 30000;
};

class GuardService {
 public:
  GuardService(EventLoop& loop, GuardConfig config, Log& log, BrowserPolicyWriter& policies);
  ~GuardService();

  // Follows logind; false when that is impossible.
  bool start();
  // A child process ended (from the SIGCHLD handler's loop).
  void onChildEnded(pid_t pid, int status);
  // A child process was stopped (a signal): it is not believed any more.
  void onChildStopped(pid_t pid);
  // Follows logind: starts and stops guarding sessions.
  void reconcile();

 private:
  struct Session {
    SessionInfo info;
    std::unique_ptr<Cover> cover;
    ClientRestarts restarts;
    PasswordThrottle throttle;
    pid_t client = -1;
    EventLoop::Clock::time_point started;
    std::unique_ptr<ClientLiveness> liveness;  // of the running client
    int channel = -1;                          // the service's end of its channel
    bool closed = false;  // the café closed the client: not started again
    // The café's close command reached this client, or staff typed the
    // security password to close it: its exit with code 0 is final.
    bool closeAsked = false;
    int restartTimer = 0;
    int grabTimer = 0;
    int grabDelayMs = 0;
    int reconnectTimer = 0;
    int coverFd = -1;
    std::optional<CustomerAccount> customer;  // set for the customer account's sessions
    bool ending = false;  // the customer's session is over: covered until a new one
    std::optional<long> reportedState;  // the last workstation state the client reported
    bool lockHeld = false;  // the running client's lock held at least once
    // A client ended: the windows it kept on the display (RetainTemporary)
    // are freed once the cover has taken their place.
    bool freeRetained = false;
    std::vector<unsigned> toldWindows;  // the cover's windows the running client knows of
  };
  // A cover kept up between the end of a customer's desktop session and
  // the next session on its display.
  struct WaitingCover {
    std::unique_ptr<Cover> cover;
    int fd = -1;
  };
  struct Connection {
    std::string session;
    FrameReader reader;
    unsigned serial = 0;  // tells a later connection on the same descriptor apart
    // Until when the network settings may be written on this connection:
    // a while after staff typed the security password for them.
    EventLoop::Clock::time_point settingsUntil{};
  };

  void addSession(const SessionInfo& info);
  void removeSession(const std::string& id);
  void startClientIn(Session& s);
  void clientEnded(Session& s, const ClientEnd& end);
  void showCover(Session& s);
  void hideCover(Session& s);
  void setCover(Session& s, CoverMode mode, bool waitForGrabs = true);
  void scheduleGrab(Session& s);
  void retryGrab(const std::string& id);
  void freeDeadClientWindows(Session& s);
  void channelClosed(Session& s);
  void watchCover(Session& s);
  void watchCoverFd(Cover* cover, int fd);
  void onCoverEvents(Cover* cover);
  void reconnectCover(const std::string& id);
  void checkClients();
  void checkClient(Session& s);
  bool refuseIfTraced(Session& s);
  void endClient(Session& s, const std::string& why);
  void collectEnded(const std::string& id, pid_t pid);
  void endForeignClients();
  void onReadable(int fd);
  void handle(int fd, Connection& c, const Message& m);
  void reply(int fd, std::uint32_t id, bool ok);
  // Sends a message; false (and the connection closed) when it could not.
  bool tell(int fd, const Message& m);
  void tellCoverWindows(Session& s);
  void checkPassword(int fd, Connection& c, Session& s, const Message& m);
  bool saveValue(Connection& c, Session& s, const std::vector<std::string>& f);
  void closeConnection(int fd);
  Session* sessionWithClient(pid_t pid);
  void onLockStatus(Session& s, const std::vector<std::string>& fields);
  void endCustomerSession(Session& s);
  void awaitNextSession(const CustomerAccount& account, const std::string& ended);
  std::unique_ptr<Cover> coverLeftOn(const std::string& display, int& fd);

  EventLoop& loop_;
  GuardConfig config_;
  Log& log_;
  BrowserPolicyWriter& policies_;
  std::unique_ptr<Logind> logind_;
  std::unique_ptr<ShutdownInhibitor> inhibitor_;
  PasswordStore passwords_;
  MachineSettings settings_;
  unsigned connectionSerial_ = 0;
  std::map<std::string, std::unique_ptr<Session>> sessions_;
  std::map<int, Connection> connections_;
  std::set<std::string> ignored_;  // sessions not guarded, logged once
  CustomerSessions customerSessions_;
  std::unique_ptr<SessionReset> reset_;
  std::map<std::string, WaitingCover> waitingCovers_;  // by display
};

}  // namespace ov::guard
