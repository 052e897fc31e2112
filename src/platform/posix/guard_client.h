#pragma once
// The Guard port over the channel the guard service handed this process at
// its start (one end of a socket pair; no other process can reach the
// service). Writes wait for their answer (a few seconds at most); a password
// check is answered on the event loop when the service replies. Without the
// channel, or once it is closed, every request is refused and every check is
// false: the service, hearing nothing, replaces this client.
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

class GuardClient : public Guard {
 public:
  static constexpr int kAnswerTimeoutMs = 5000;
  static constexpr const char* kChannelVariable = "OV_GUARD_FD";

  // channel: the descriptor (-1: none), owned from now on.
  GuardClient(int channel, EventLoop& loop, Log& log);
  ~GuardClient() override;

  // Takes the descriptor named in OV_GUARD_FD when it is a socket, removes
  // the variable and keeps the descriptor from the programs this one
  // starts; -1 when there is none.
  static int takeChannelFromEnvironment();

  // The channel, for the event loop to watch (-1 once closed), and a call
  // whenever it changes.
  int fileDescriptor() const { return fd_; }
  void onSocketChanged(std::function<void(int fd)> callback) { onSocketChanged_ = std::move(callback); }
  // Reads what the service sent: the answers to password checks.
  void processIncoming();

  bool guarded() const override { return true; }
  bool saveMachineValue(const std::string& section, const std::string& name, const std::string& value) override;
  bool setSecurityPassword(const std::string& password) override;
  void checkSecurityPassword(const std::string& typed, StaffAction action, std::function<void(bool)> done) override;
  void closeAsked() override;
  void setDisallowedUrls(const std::vector<std::string>& fragments) override;
  void setShutdownBlocked(bool blocked) override;
  // Nothing: only the heartbeat tells the service that the lock holds.
  void lockShown() override {}
  // The heartbeat: the workstation state and whether the lock holds.
  void reportLock(int wsState, bool holds);

 private:
  void disconnect();
  // The request's id, or 0 when it could not be sent.
  std::uint32_t send(guard::MessageType type, std::vector<std::string> fields);
  bool request(guard::MessageType type, std::vector<std::string> fields, const char* what);
  bool readSome(int timeoutMs);
  void dispatch(const guard::Message& m);

  EventLoop& loop_;
  Log& log_;
  int fd_ = -1;
  std::uint32_t nextId_ = 1;
  guard::FrameReader reader_;
  std::map<std::uint32_t, std::function<void(bool)>> checks_;
  std::map<std::uint32_t, bool> answers_;
  std::function<void(int)> onSocketChanged_;
};

}  // namespace ov
