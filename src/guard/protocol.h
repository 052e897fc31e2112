#pragma once
// The client's requests to the guard service and its answers, on the
// stream socket pair the service hands the client at its start. Every frame is a 4-byte big-endian length and that many
// bytes of payload; the payload starts with the protocol version, the
// message type and a request id, then the fields, each a 4-byte big-endian
// length and its bytes. Anything else is refused and ends the connection.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::guard {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::size_t kMaxPayload = 64 * 1024;
inline constexpr std::size_t kMaxFields = 1024;

enum class MessageType : std::uint8_t {
  Reply = 1,               // fields: "1" done / true, "0" refused / false
  SaveMachineValue = 2,    // section, name, value
  SetPassword = 3,         // password
  // The typed password and what it is for: "close" (closing the client)
  // or "settings" (the network settings). A right password for "close"
  // makes the client's next exit final; one for "settings" lets the network
  // settings be written on this connection for a few minutes.
  CheckPassword = 4,
  SetDisallowedUrls = 5,   // one field per URL fragment
  SetShutdownBlocked = 6,  // "1" blocked, "0" allowed
  LockShown = 7,           // no longer sent; ignored (a page that loaded proves nothing)
  // The client's heartbeat, sent at least every 250 ms in every state: the
  // workstation state ("-1", "0", "1", "2", ...) and what the lock says
  // (kLockHolds, kLockWaiting or kLockNotHeld below). In state 1 (a
  // customer session) the second field is kLockNotHeld. A missed
  // heartbeat, or a lock that does not hold in a locked state, makes the
  // guard cover the display; no reply.
  LockStatus = 8,
  // The café's close command reached the client: its next exit is final.
  // No fields; answered with a Reply.
  CloseAsked = 9,
  // From the service: the windows of its cover on the client's display, one
  // field each (the X window id in decimal). Sent when the client starts
  // and whenever they change. The lock never unmaps them to take the
  // keyboard and the pointer from another program; no reply.
  CoverWindows = 10,
  // From the service, to a client whose lock reported kLockWaiting: the
  // cover keeps the grabs it holds but asks for none again, and the lock
  // takes them from it now, in one step that no other program can come
  // between. No fields; no reply.
  TakeGrabs = 11,
};

// The second field of LockStatus.
inline constexpr const char* kLockNotHeld = "0";
// Its cover viewable, above every other program's window, both grabs held.
inline constexpr const char* kLockHolds = "1";
// Its cover viewable over the whole screen and above every other program's
// window; only the grabs are missing (another program, the service's own
// cover perhaps, holds them).
inline constexpr const char* kLockWaiting = "2";

// What a password check is for (the second field of CheckPassword).
inline constexpr const char* kCheckForClose = "close";
inline constexpr const char* kCheckForSettings = "settings";

struct Message {
  MessageType type = MessageType::Reply;
  std::uint32_t id = 0;  // a reply carries the id of its request
  std::vector<std::string> fields;
};

// The whole frame, length prefix included.
std::string encode(const Message& message);

// One payload without its length prefix; nullopt when it is malformed.
std::optional<Message> decodePayload(std::string_view payload);

// Cuts a byte stream into messages. Once a frame is malformed the reader
// stays failed: the connection is to be closed.
class FrameReader {
 public:
  void feed(std::string_view bytes);
  // The next complete message, if any.
  std::optional<Message> next();
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace ov::guard
