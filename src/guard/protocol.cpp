/*
 * Encodes messages into length-prefixed frames and decodes them back, while FrameReader holds
 * partial input until a whole frame is buffered. Every integer is four bytes, most significant
 * first, written by putU32 and read by getU32.
 */
#include "guard/protocol.h"

namespace ov::guard {
namespace {

void putU32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

std::uint32_t getU32(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
  return v;
}

// Type codes 1 to 11, the values of MessageType.
bool knownType(std::uint8_t t) { return t >= 1 && t <= 11; }

}  // namespace

std::string encode(const Message& message) {
  std::string payload;
  payload.push_back(static_cast<char>(kProtocolVersion));
  payload.push_back(static_cast<char>(message.type));
  putU32(payload, message.id);
  putU32(payload, static_cast<std::uint32_t>(message.fields.size()));
  for (const auto& f : message.fields) {
    putU32(payload, static_cast<std::uint32_t>(f.size()));
    payload += f;
  }
  // Example: a Reply with id 7 and the one field "1" has a 15-byte payload (1+1+4+4+4+1), so its
  // frame is 19 bytes and starts 00 00 00 0F.
  std::string frame;
  putU32(frame, static_cast<std::uint32_t>(payload.size()));
  return frame + payload;
}

std::optional<Message> decodePayload(std::string_view p) {
  // Ten bytes is the fixed head: version, type, id and field count.
  if (p.size() < 10 || p.size() > kMaxPayload) return std::nullopt;
  if (static_cast<std::uint8_t>(p[0]) != kProtocolVersion) return std::nullopt;
  const auto type = static_cast<std::uint8_t>(p[1]);
  if (!knownType(type)) return std::nullopt;
  Message m;
  m.type = static_cast<MessageType>(type);
  m.id = getU32(p, 2);
  const std::uint32_t count = getU32(p, 6);
  if (count > kMaxFields) return std::nullopt;
  std::size_t at = 10;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Because at never passes p.size(), these subtractions cannot wrap, and a length that runs
    // past the end fails instead of reading out of range.
    if (p.size() - at < 4) return std::nullopt;
    const std::uint32_t length = getU32(p, at);
    at += 4;
    if (p.size() - at < length) return std::nullopt;
    m.fields.emplace_back(p.substr(at, length));
    at += length;
  }
  if (at != p.size()) return std::nullopt;  // trailing bytes
  return m;
}

void FrameReader::feed(std::string_view bytes) {
  if (failed_) return;
  buffer_.append(bytes);
}

std::optional<Message> FrameReader::next() {
  if (failed_ || buffer_.size() < 4) return std::nullopt;
  const std::uint32_t length = getU32(buffer_, 0);
  // An oversize length fails at once, before its payload arrives, rather than waiting for it.
  if (length > kMaxPayload) {
    failed_ = true;
    return std::nullopt;
  }
  if (buffer_.size() - 4 < length) return std::nullopt;
  auto message = decodePayload(std::string_view(buffer_).substr(4, length));
  buffer_.erase(0, 4 + length);
  if (!message) {
    failed_ = true;
    buffer_.clear();
  }
  return message;
}

}  // namespace ov::guard
