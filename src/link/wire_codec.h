#pragma once
// The scrambling of every message on the link: a multiplier byte, then for
// each character c the two bytes of 127 × c in base 255.
#include <cstddef>
#include <string>
#include <string_view>

namespace ov {

// The multiplier this client always sends.
inline constexpr unsigned char kWireMultiplier = 127;
// The longest message text the client accepts or sends (characters).
inline constexpr std::size_t kMaxMessageLength = std::size_t{1} << 20;

// In place: n characters become 1 + 2n bytes.
void EncodeText(std::string& text);
// The same into `out` (replaced), which keeps its capacity between calls.
void EncodeText(std::string_view text, std::string& out);

// In place. The divisor is the message's first byte, whatever the sender
// chose. A trailing odd byte (an unfinished pair) is ignored. Returns false,
// with `text` emptied, when the bytes cannot be a coded message: a multiplier
// of 0, or a pair that decodes to a code above 255. An empty input decodes to
// empty text.
bool DecodeText(std::string& text);
// The same into `out` (replaced); `coded` must not overlap `out`.
bool DecodeText(std::string_view coded, std::string& out);

}  // namespace ov
