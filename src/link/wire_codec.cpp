#include "link/wire_codec.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ov {
namespace {

// x / 255 for 0 <= x < 65535, without a division (keeps the loop vectorisable).
inline std::uint16_t div255(std::uint16_t x) {
  return static_cast<std::uint16_t>((x + 1 + (x >> 8)) >> 8);
}

// v / k rounded to the nearest integer, ties to even.
inline std::uint32_t divRoundEven(std::uint32_t v, std::uint32_t k) {
  std::uint32_t q = v / k, r = v % k;
  if (2 * r > k || (2 * r == k && (q & 1))) ++q;
  return q;
}

// Loops run over fixed blocks so that the compiler turns them into vector
// code at every optimisation level; a scalar loop takes the rest.
constexpr std::size_t kBlock = 32;

// A pair as one 16-bit word in memory order: first byte, then second.
inline std::uint16_t pairWord(std::uint16_t first, std::uint16_t second) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::uint16_t>(first | second << 8);
  else
    return static_cast<std::uint16_t>(first << 8 | second);
}

inline std::uint16_t encodeChar(unsigned char c) {
  std::uint16_t v = static_cast<std::uint16_t>(kWireMultiplier * c);
  std::uint16_t hi = static_cast<std::uint16_t>(div255(v));
  return pairWord(hi, static_cast<std::uint16_t>(v - 255 * hi));
}

void encode(const unsigned char* __restrict src, std::size_t n, unsigned char* __restrict dst) {
  dst[0] = kWireMultiplier;
  ++dst;
  std::size_t i = 0;
  std::uint16_t words[kBlock];
  for (; i + kBlock <= n; i += kBlock) {
    for (std::size_t j = 0; j < kBlock; ++j) words[j] = encodeChar(src[i + j]);
    std::memcpy(dst + 2 * i, words, sizeof words);
  }
  for (; i < n; ++i) {
    std::uint16_t w = encodeChar(src[i]);
    std::memcpy(dst + 2 * i, &w, 2);
  }
}

// For divisor 127: v = hi × 255 + lo = 2 × 127 × hi + (hi + lo), so
// round(v / 127) = 2 hi + round((hi + lo) / 127); 127 is odd, so there are no
// ties, and (t × 517) >> 16 equals t / 127 for t = hi + lo + 63 <= 573.
inline std::uint16_t decode127(unsigned char hi, unsigned char lo) {
  std::uint16_t t = static_cast<std::uint16_t>(hi + lo + 63);
  std::uint16_t q = static_cast<std::uint16_t>((static_cast<std::uint32_t>(t) * 517u) >> 16);
  return static_cast<std::uint16_t>(2 * hi + q);
}

// One block of pairs into a buffer that does not overlap the input.
inline std::uint16_t decode127Block(const unsigned char* __restrict in, unsigned char* __restrict out) {
  std::uint16_t words[kBlock];
  std::memcpy(words, in, sizeof words);
  std::uint16_t over = 0;
  for (std::size_t j = 0; j < kBlock; ++j) {
    const bool little = std::endian::native == std::endian::little;
    const auto first = static_cast<unsigned char>(little ? words[j] & 0xFF : words[j] >> 8);
    const auto second = static_cast<unsigned char>(little ? words[j] >> 8 : words[j] & 0xFF);
    std::uint16_t c = decode127(first, second);
    over |= c;
    out[j] = static_cast<unsigned char>(c);
  }
  return over;
}

// `out` may be `in` - 1 (decoding in place): each block is decoded aside and
// written after its inputs were read; later inputs lie above it.
bool decode127Pairs(const unsigned char* in, std::size_t pairs, unsigned char* out, bool inPlace) {
  std::uint16_t over = 0;
  std::size_t i = 0;
  if (inPlace) {
    unsigned char block[kBlock];
    for (; i + kBlock <= pairs; i += kBlock) {
      over |= decode127Block(in + 2 * i, block);
      std::memcpy(out + i, block, kBlock);
    }
  } else {
    for (; i + kBlock <= pairs; i += kBlock) over |= decode127Block(in + 2 * i, out + i);
  }
  for (; i < pairs; ++i) {
    std::uint16_t c = decode127(in[2 * i], in[2 * i + 1]);
    over |= c;
    out[i] = static_cast<unsigned char>(c);
  }
  return over <= 255;
}

bool decodePairs(const unsigned char* in, std::size_t pairs, std::uint32_t k, unsigned char* out,
                 bool inPlace) {
  if (k == kWireMultiplier) return decode127Pairs(in, pairs, out, inPlace);
  std::uint32_t over = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    std::uint32_t c = divRoundEven(in[2 * i] * 255u + in[2 * i + 1], k);
    over |= c;
    out[i] = static_cast<unsigned char>(c);
  }
  return over <= 255;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

void EncodeText(std::string_view text, std::string& out) {
  out.resize(1 + 2 * text.size());
  encode(bytes(text), text.size(), bytes(out));
}

void EncodeText(std::string& text) {
  std::string out;
  EncodeText(text, out);
  text = std::move(out);
}

bool DecodeText(std::string_view coded, std::string& out) {
  out.clear();
  if (coded.empty()) return true;
  const std::uint32_t k = static_cast<unsigned char>(coded[0]);
  if (k == 0) return false;
  const std::size_t pairs = (coded.size() - 1) / 2;
  out.resize(pairs);
  if (!decodePairs(bytes(coded) + 1, pairs, k, bytes(out), false)) {
    out.clear();
    return false;
  }
  return true;
}

bool DecodeText(std::string& text) {
  if (text.empty()) return true;
  const std::uint32_t k = static_cast<unsigned char>(text[0]);
  const std::size_t pairs = (text.size() - 1) / 2;
  if (k == 0 || !decodePairs(bytes(text) + 1, pairs, k, bytes(text), true)) {
    text.clear();
    return false;
  }
  text.resize(pairs);
  return true;
}

}  // namespace ov
