#pragma once
// The Guard port over the guard service's socket. Writes wait for their
// answer (a few seconds at most); a password check is answered on the event
// loop when the service replies. Without the service every request is
// refused and every check is false.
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
  static constexpr const char* kDefaultSocket = "/run/orvane/guard.sock";
  static constexpr int kAnswerTimeoutMs = 5000;

  GuardClient(std::string socketPath, EventLoop& loop, Log& log);
  ~GuardClient() override;

  // The socket, for the event loop to watch (-1 while not connected), and
  // a call whenever it changes.
  int fileDescriptor() const { return fd_; }
  void onSocketChanged(std::function<void(int fd)> callback) { onSocketChanged_ = std::move(callback); }
  // Reads what the service sent: the answers to password checks.
  void processIncoming();

  bool saveMachineValue(const std::string& section, const std::string& name, const std::string& value) override;
  bool setSecurityPassword(const std::string& password) override;
  void checkSecurityPassword(const std::string& typed, std::function<void(bool)> done) override;
  void setDisallowedUrls(const std::vector<std::string>& fragments) override;
  void setShutdownBlocked(bool blocked) override;
  void lockShown() override;
  // The heartbeat: the workstation state and whether the lock holds.
  void reportLock(int wsState, bool holds);

 private:
  bool connect();
  void disconnect();
  // The request's id, or 0 when it could not be sent.
  std::uint32_t send(guard::MessageType type, std::vector<std::string> fields);
  bool request(guard::MessageType type, std::vector<std::string> fields, const char* what);
  bool readSome(int timeoutMs);
  void dispatch(const guard::Message& m);

  std::string path_;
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
