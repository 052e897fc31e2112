#pragma once
// The Guard port over the channel the guard service handed this process at
// its start (one end of a socket pair; no other process can reach the
// service). Writes wait for their answer (a few seconds at most); a password
// check is answered on the event loop when the service replies. Without the
// channel, or once it is closed, every request is refused and every check is
// false: the service, hearing nothing, replaces this client.
#include <functional>

#include "guard/protocol.h"
#include "platform/guard_link/guard_protocol_client.h"
#include "platform/ports/event_loop.h"
#include "platform/ports/log.h"

namespace ov {

class GuardClient : public GuardProtocolClient {
 public:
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

 private:
  bool channelOpen() const override { return fd_ >= 0; }
  bool sendFrame(const std::string& frame) override;
  bool awaitIncoming(int timeoutMs) override { return readSome(timeoutMs); }
  void disconnect();
  bool readSome(int timeoutMs);

  int fd_ = -1;
  guard::FrameReader reader_;
  std::function<void(int)> onSocketChanged_;
};

}  // namespace ov
