#pragma once
// The one TCP connection to the café server: (re)connecting from the
// configuration, the reconnect timer with its silence watchdog, the socket's
// events, and the send queue that keeps one message in flight at a time.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/services.h"
#include "config/settings.h"
#include "link/framer.h"
#include "platform/ports/platform.h"
#include "session/session_record.h"

namespace ov {

// What the connection asks of the session object.
class ConnectionEvents {
 public:
  virtual ~ConnectionEvents() = default;
  virtual void process(const std::string& text) = 0;  // one decoded message
  virtual void updateState() = 0;
  virtual void DeactivateAdvertisements() = 0;
  // A state message is waiting for the quiet time to know its last fields
  // whole, but its state field is already closed: what the state locks can
  // be done now. The message itself is still processed as usual.
  virtual void stateAhead(std::int32_t state) { (void)state; }
};

class Connection : public ServerLink, public TcpSocketEvents {
 public:
  static constexpr int kReconnectIntervalMs = 10000;
  static constexpr std::size_t kDefaultQueueLimit = 256;
  // How long a message that ended on a pair boundary waits for more bytes
  // before it counts as complete, unless it already carries every field its
  // command reads. Longer than the 40 ms by which a receiver
  // delays its acknowledgement, for which a sender using Nagle's algorithm
  // holds back the last segment of a burst.
  static constexpr int kQuietMs = 50;

  Connection(Platform platform, Globals& globals, SessionRecord& session, Settings& settings,
             ConnectionEvents& events, std::size_t queueLimit = kDefaultQueueLimit);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts the reconnect timer; it runs for the rest of the program, counted
  // again from every receive.
  void start();

  // ServerLink.
  void send(const std::string& message) override;  // EncodeText, then SendToServer
  void closeSocket() override;
  void Reconnect() override;

  // Hands one coded message over, or queues it while another is in flight.
  // False when it could not be handed over (the link is down).
  bool SendToServer(std::string coded);

  void tmrReconnect_Timer();
  // The quiet time (kQuietMs unless a test needs a longer one).
  void setQuietTime(int ms) { tmrQuiet_->setInterval(ms); }
  std::size_t queuedMessages() const { return queue_.size(); }

  // TcpSocketEvents.
  void onConnect() override { sock_Connect(); }
  void onDataArrival(std::string bytes) override { sock_DataArrival(std::move(bytes)); }
  void onClose() override { sock_Close(); }
  void onError(int number, const std::string& description) override { sock_Error(number, description); }
  void onSendComplete() override { sock_SendComplete(); }

 private:
  void sock_Connect();
  void sock_DataArrival(std::string bytes);
  void sock_Close();
  void sock_Error(int number, const std::string& description);
  void sock_SendComplete();

  // The connection ended: unfinished input, queued output and unprocessed
  // messages go with it.
  void dropConnectionData(const char* why);
  // Decodes the framed messages and processes them in order.
  void deliver();
  void quietTime();
  // The held message is whole for its command (only its first characters
  // are looked at: the commands that qualify are short).
  bool heldMessageIsWhole() const;
  // The state of a held state message whose state field is closed.
  std::optional<std::int32_t> heldState() const;
  void processInbox();
  void logChanged(const std::string& what);

  Platform platform_;
  Globals& globals_;
  SessionRecord& session_;
  Settings& settings_;
  ConnectionEvents& events_;
  std::size_t queueLimit_;

  std::unique_ptr<Timer> tmrReconnect_;
  std::unique_ptr<Timer> tmrQuiet_;  // runs while the framer holds a message
  Framer framer_;
  std::vector<Frame> frames_;
  std::deque<std::string> inbox_;  // decoded, waiting to be processed in order
  bool processing_ = false;
  std::deque<std::string> queue_;  // coded, waiting for the one in flight
  std::string lastLogged_;
};

}  // namespace ov
