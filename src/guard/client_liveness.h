#pragma once
// Whether a session's client still keeps its lock, from its heartbeats, and
// what the guard's cover must do about it. The guard believes a lock that
// says it holds (or a customer session, state 1), not a page that loaded.
// The cover hands the display over to a new lock in this order:
//
//  - Covering: silence, a stop, or a lock that does not hold beyond the
//    grace: the cover is raised on every event and holds both grabs.
//  - Holding: a client that has not reported yet, or whose lock is not up
//    (for at most kGraceMs): the cover stays mapped where it is, without
//    raising itself, so that the lock can go above it, and it keeps both
//    grabs (asked for again when lost).
//  - Backdrop: the lock is up over the whole screen and waits for the grabs
//    (kLockWaiting): the cover, still mapped below it, asks for no grab
//    again, and the lock takes the ones it holds in one step (TakeGrabs).
//  - Hidden: the last heartbeat, less than kSilenceMs ago, said that the
//    lock holds.
//  - End: kEndAfterMs more without a good heartbeat (or stopped, or traced):
//    the client is killed and started again.
// A client whose channel closed (it is dying: the kernel closes its
// descriptors and its X connections at the same moment) is covered at once.
#include <chrono>
#include <optional>
#include <string>

namespace ov::guard {

enum class CoverMode { Hidden, Backdrop, Holding, Covering };

class ClientLiveness {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kBeatMs = 200;        // how often the client reports
  static constexpr int kSilenceMs = 600;     // no report for this long: cover
  static constexpr int kGraceMs = 1500;      // a lock that does not hold yet
  static constexpr int kEndAfterMs = 4000;   // then the client is ended
  static constexpr int kFirstBeatMs = 20000; // a new client's start-up

  explicit ClientLiveness(Clock::time_point started) : started_(started) {}

  // A heartbeat: the workstation state as text and what the lock says
  // (kLockHolds, kLockWaiting, kLockNotHeld). False when the fields make no
  // sense (counted as no heartbeat).
  bool beat(Clock::time_point now, const std::string& state, const std::string& holds);
  // The client was stopped (SIGSTOP and the like): never believed again.
  void stopped() { stopped_ = true; }
  // The client is traced by another process: never believed again.
  void traced() { traced_ = true; }
  // The client's end of its channel was closed: it can never report again.
  void channelClosed(Clock::time_point now) {
    if (!closedAt_) closedAt_ = now;
  }
  bool channelGone() const { return closedAt_.has_value(); }

  CoverMode mode(Clock::time_point now) const;
  // Why the client must be ended now, or nullopt.
  std::optional<std::string> endReason(Clock::time_point now) const;
  bool heard() const { return lastBeat_.has_value(); }
  // Whether it ever said that its lock held (or that it was in a session).
  bool everHeld() const { return everGood_; }
  // Whether its last heartbeat said that its lock is up and waits for the grabs.
  bool waitingForGrabs() const { return lastWaiting_; }

 private:
  long long msSince(Clock::time_point then, Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
  }
  bool silent(Clock::time_point now) const;

  Clock::time_point started_;
  std::optional<Clock::time_point> lastBeat_;
  bool lastGood_ = false;
  bool lastWaiting_ = false;
  bool everGood_ = false;
  std::optional<Clock::time_point> closedAt_;
  Clock::time_point badSince_;  // the first beat of the current bad stretch
  bool stopped_ = false;
  bool traced_ = false;
};

}  // namespace ov::guard
