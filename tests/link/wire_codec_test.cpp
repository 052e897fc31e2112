/*
 * Tests EncodeText and DecodeText, the byte coding used on the link. Encoding writes one
 * multiplier byte, 0x7F for these inputs, then two bytes per character. Decoding reads each pair
 * as hi*255+lo, divides it by the first byte and rounds to nearest, ties to even. It fails on a
 * zero divisor or a quotient above 255. The tests cover fixed vectors, all 256 characters, every
 * pair for several divisors, long input and the copying overloads.
 */
#include "link/wire_codec.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Builds a string from byte values, so coded data, zero bytes included, can be written as numbers.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(WireCodec, KnownVectors) {
  std::string abc = "abc";
  EncodeText(abc);
  EXPECT_EQ(abc, bytes({0x7F, 0x30, 0x4F, 0x30, 0xCE, 0x31, 0x4E}));
  ASSERT_TRUE(DecodeText(abc));
  EXPECT_EQ(abc, "abc");

  std::string empty;
  EncodeText(empty);
  EXPECT_EQ(empty, bytes({0x7F}));
  ASSERT_TRUE(DecodeText(empty));
  EXPECT_EQ(empty, "");
}

TEST(WireCodec, EveryCharacterRoundTripsAndDataBytesStayBelow255) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string coded = all;
  EncodeText(coded);
  // One multiplier byte plus two bytes per character: 1 + 2*256 = 513.
  ASSERT_EQ(coded.size(), 1 + 2 * all.size());
  for (std::size_t i = 1; i < coded.size(); ++i) {
    auto b = static_cast<unsigned char>(coded[i]);
    EXPECT_LT(b, 255) << i;
    // Only character 255 has a pair starting with 0x7F, and its second byte is 0.
    if (i % 2 == 1 && b == 0x7F) {
      EXPECT_EQ((i - 1) / 2, 255u);
      EXPECT_EQ(coded[i + 1], '\0');
    }
  }
  ASSERT_TRUE(DecodeText(coded));
  EXPECT_EQ(coded, all);
}

TEST(WireCodec, EveryPairDecodesToTheRoundedQuotient) {
  for (int k : {127, 1, 2, 200, 255}) {
    for (int hi = 0; hi < 256; ++hi) {
      for (int lo = 0; lo < 256; ++lo) {
        // A block of pairs, so the vectorised path and the tail both see it.
        std::string s(1, static_cast<char>(k));
        for (int i = 0; i < 40; ++i) s += {static_cast<char>(hi), static_cast<char>(lo)};
        // v is the pair's value, and q and r are its quotient and remainder by k. expected rounds
        // half to even: for k = 2 and v = 255, q = 127 and r = 1, so 2r equals k and q is odd,
        // giving 128.
        const int v = hi * 255 + lo, q = v / k, r = v % k;
        const int expected = q + (2 * r > k || (2 * r == k && q % 2 == 1) ? 1 : 0);
        const bool ok = DecodeText(s);
        // A quotient above 255 fails the whole decode instead of wrapping into a byte.
        ASSERT_EQ(ok, expected <= 255) << k << " " << hi << " " << lo;
        if (ok) {
          ASSERT_EQ(static_cast<unsigned char>(s[0]), expected) << k << " " << hi << " " << lo;
          ASSERT_EQ(static_cast<unsigned char>(s[39]), expected) << k << " " << hi << " " << lo;
        }
      }
    }
  }
}

TEST(WireCodec, LongTextRoundTripsWhole) {
  std::string text(100000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 7 + i / 13) % 256);
  std::string coded = text;
  EncodeText(coded);
  EXPECT_EQ(coded.size(), 200001u);
  ASSERT_TRUE(DecodeText(coded));
  EXPECT_EQ(coded, text);
}

TEST(WireCodec, CopyingFormsMatchTheInPlaceOnes) {
  std::string out = "old";
  EncodeText("abc", out);
  EXPECT_EQ(out, bytes({0x7F, 0x30, 0x4F, 0x30, 0xCE, 0x31, 0x4E}));
  std::string text = "stale";
  ASSERT_TRUE(DecodeText(out, text));
  EXPECT_EQ(text, "abc");
  // A zero divisor fails, and the copying form then clears text instead of keeping the earlier
  // "abc".
  EXPECT_FALSE(DecodeText(bytes({0, 1, 2}), text));
  EXPECT_EQ(text, "");
}

TEST(WireCodec, DecoderTakesItsDivisorFromTheFirstByte) {
  // Multiplier 2: "A" (65) is 130 = 0 × 255 + 130.
  std::string s = bytes({2, 0, 130, 1, 0});  // 65 and 255/2 = 127.5 -> 128
  ASSERT_TRUE(DecodeText(s));
  EXPECT_EQ(s, bytes({65, 128}));
  // Multiplier 1 with 5/1, ties do not arise; multiplier 4: 10/4 = 2.5 -> 2, 14/4 = 3.5 -> 4.
  std::string t = bytes({4, 0, 10, 0, 14});
  ASSERT_TRUE(DecodeText(t));
  EXPECT_EQ(t, bytes({2, 4}));
}

TEST(WireCodec, InvalidInputIsRejectedNotCrashed) {
  std::string zero = bytes({0, 1, 2});
  EXPECT_FALSE(DecodeText(zero));
  EXPECT_EQ(zero, "");
  std::string tooBig = bytes({1, 1, 1});  // 256 is no character
  EXPECT_FALSE(DecodeText(tooBig));
  std::string ok = bytes({1, 1, 0});  // 255 is
  EXPECT_TRUE(DecodeText(ok));
  // An unfinished last pair is ignored.
  std::string odd = bytes({0x7F, 0x30, 0x4F, 0x30});
  EXPECT_TRUE(DecodeText(odd));
  EXPECT_EQ(odd, "a");
  std::string nothing;
  EXPECT_TRUE(DecodeText(nothing));
  EXPECT_EQ(nothing, "");
}

}  // namespace
}  // namespace ov
