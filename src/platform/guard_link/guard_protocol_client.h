#pragma once
// The Guard port over the guard service's protocol, the same on every
// platform: each request is a frame with its own id, a write waits for its
// answer (a few seconds at most) and a password check is answered on the
// event loop when the service replies. The platform's client carries the
// frames (a socket pair, a named pipe) and says when the channel is gone;
// from then on every request is refused and every check is false.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "guard/protocol.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/guard.h"
#include "platform/ports/log.h"

namespace ov {

class GuardProtocolClient : public Guard {
 public:
  static constexpr int kAnswerTimeoutMs = 5000;

  bool guarded() const override { return true; }
  bool saveMachineValue(const std::string& section, const std::string& name, const std::string& value) override;
  bool setSecurityPassword(const std::string& password) override;
  void checkSecurityPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done) override;
  void closeAsked() override;
  void setDisallowedUrls(const std::vector<std::string>& fragments) override;
  void setShutdownBlocked(bool blocked) override;
  // Nothing: only the heartbeat tells the service that the lock holds.
  void lockShown() override {}
  // What the lock says in the heartbeat.
  enum class LockReport { NotHeld, Holds, WaitingForGrabs };
  // The heartbeat: the workstation state and what the lock says.
  void reportLock(int wsState, LockReport report);
  void reportLock(int wsState, bool holds) { reportLock(wsState, holds ? LockReport::Holds : LockReport::NotHeld); }
  // The service's word, on the event loop: the windows of its cover (their
  // ids on the display), and that the lock may take the grabs from it now.
  // The windows named before the handler was set reach it at once.
  void onCoverWindows(std::function<void(const std::vector<std::uint32_t>&)> handler);
  void onTakeGrabs(std::function<void()> handler) { takeGrabs_ = std::move(handler); }

 protected:
  GuardProtocolClient(EventLoop& loop, Log& log) : loop_(loop), log_(log) {}

  // The transport. Whether the channel is still there.
  virtual bool channelOpen() const = 0;
  // Writes a whole frame; on failure the channel is closed and false returned.
  virtual bool sendFrame(const std::string& frame) = 0;
  // Waits up to timeoutMs for what the service sends and dispatches it;
  // false when nothing more can come.
  virtual bool awaitIncoming(int timeoutMs) = 0;

  // A message the service sent: the answer to a request or a check.
  void dispatch(const guard::Message& m);
  // Once the channel is gone: checks that will never be answered are false.
  void failPendingChecks();

  EventLoop& loop_;
  Log& log_;

 private:
  // The request's id, or 0 when it could not be sent.
  std::uint32_t send(guard::MessageType type, std::vector<std::string> fields);
  bool request(guard::MessageType type, std::vector<std::string> fields, const char* what);

  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, std::function<void(bool)>> checks_;
  std::map<std::uint32_t, bool> answers_;
  std::function<void(const std::vector<std::uint32_t>&)> coverWindows_;
  std::optional<std::vector<std::uint32_t>> namedWindows_;
  std::function<void()> takeGrabs_;
};

}  // namespace ov
