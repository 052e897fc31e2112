#include "link/wire_codec.h"

#include <cstdint>

namespace ov {
namespace {

// x / 255 for 0 <= x < 65535, without a division (keeps the loop vectorisable).
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

// v / k rounded to the nearest integer, ties to even.
inline std::uint32_t divRoundEven(std::uint32_t v, std::uint32_t k) {
  std::uint32_t q = v / k, r = v % k;
  if (2 * r > k || (2 * r == k && (q & 1))) ++q;
  return q;
}

// The common case: divisor 127 is odd, so no quotient is ever a tie and
// rounding is (v + 63) / 127.
bool decode127(const unsigned char* in, std::size_t pairs, unsigned char* out) {
  std::uint32_t over = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::uint32_t v = in[2 * i] * 255u + in[2 * i + 1];
    std::uint32_t c = (v + 63) / 127;
    over |= c;
    out[i] = static_cast<unsigned char>(c);
  }
  return over <= 255;
}

bool decodeAny(const unsigned char* in, std::size_t pairs, std::uint32_t k, unsigned char* out) {
  std::uint32_t over = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::uint32_t c = divRoundEven(in[2 * i] * 255u + in[2 * i + 1], k);
    over |= c;
    out[i] = static_cast<unsigned char>(c);
  }
  return over <= 255;
}

}  // namespace

void EncodeText(std::string& text) {
  const std::size_t n = text.size();
  std::string out(1 + 2 * n, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  dst[0] = kWireMultiplier;
  ++dst;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t v = kWireMultiplier * static_cast<std::uint32_t>(src[i]);
    std::uint32_t hi = div255(v);
    dst[2 * i] = static_cast<unsigned char>(hi);
    dst[2 * i + 1] = static_cast<unsigned char>(v - 255 * hi);
  }
  text = std::move(out);
}

bool DecodeText(std::string& text) {
  if (text.empty()) return true;
  const std::uint32_t k = static_cast<unsigned char>(text[0]);
  if (k == 0) {
    text.clear();
    return false;
  }
  const std::size_t pairs = (text.size() - 1) / 2;
  auto* buf = reinterpret_cast<unsigned char*>(text.data());
  // Decoding in place is safe: output i is written after inputs 2i+1, 2i+2 are read.
  bool ok = k == kWireMultiplier ? decode127(buf + 1, pairs, buf) : decodeAny(buf + 1, pairs, k, buf);
  if (!ok) {
    text.clear();
    return false;
  }
  text.resize(pairs);
  return true;
}

}  // namespace ov
