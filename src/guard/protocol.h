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
  // workstation state ("-1", "0", "1", "2", ...) and "1" when the lock
  // holds (its cover viewable, on top of every other window, both grabs
  // held) or "0". In state 1 (a customer session) the second field is "0".
  // A missed heartbeat, or "0" in a locked state, makes the guard cover the
  // display; no reply.
  LockStatus = 8,
  // The café's close command reached the client: its next exit is final.
  // No fields; answered with a Reply.
  CloseAsked = 9,
};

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
