#include "app/convert.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

struct IntCase {
  const char* text;
  std::optional<long> int16, int32;
};

TEST(Convert, IntegersRoundHalfToEvenAndRejectWhatIsNotANumber) {
  const IntCase cases[] = {
      {"25", 25, 25},           {"  -7 ", -7, -7},       {"2.5", 2, 2},
      {"3.5", 4, 4},            {"-2.5", -2, -2},        {"0.49", 0, 0},
      {"32767", 32767, 32767},  {"32768", {}, 32768},    {"-32768", -32768, -32768},
      {"2147483648", {}, {}},   {"", {}, {}},            {"x", {}, {}},
      {"12x", {}, {}},          {"1e3", 1000, 1000},     {"+4", 4, 4},
      {".", {}, {}},            {"1 2", {}, {}},
  };
  for (const auto& c : cases) {
    auto a = toInt16(c.text);
    auto b = toInt32(c.text);
    EXPECT_EQ(a ? std::optional<long>(*a) : std::nullopt, c.int16) << c.text;
    EXPECT_EQ(b ? std::optional<long>(*b) : std::nullopt, c.int32) << c.text;
  }
}

TEST(Convert, CurrencyKeepsFourDecimalsExactly) {
  struct Case {
    const char* text;
    std::optional<long long> scaled;
  } cases[] = {
      {"12.5", 125000},     {"0.0001", 1},        {"0.00005", 0},        {"0.00015", 2},
      {"-1.23456", -12346}, {"1e2", 1000000},     {"922337203685477.5807", 9223372036854775807LL},
      {"922337203685477.5808", {}},               {"abc", {}},           {"", {}},
  };
  for (const auto& c : cases) {
    auto v = toCurrency(c.text);
    EXPECT_EQ(v ? std::optional<long long>(v->scaled) : std::nullopt, c.scaled) << c.text;
  }
}

TEST(Convert, LenientValueReadsALeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"7", 7},      {" 7", 7},       {"7.0", 7},    {"7.5|", 7.5}, {"-3abc", -3},
      {"abc", 0},    {"", 0},         {"1e3", 1000}, {"1.2.3", 1.2}, {"\t\n 12", 12},
      {"1 2 3", 123}, {"+.5", 0.5},  {"2e", 2},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(lenientValue(c.text), c.value) << c.text;
  EXPECT_EQ(valLong("7.5"), 8);
  EXPECT_EQ(valLong("6.5"), 6);
  EXPECT_EQ(valInt("70000"), std::nullopt);
  EXPECT_EQ(valLong("junk"), 0);
}

TEST(Convert, NumberStylesForOutgoingText) {
  EXPECT_EQ(signedStyle(25LL), " 25");
  EXPECT_EQ(signedStyle(-5LL), "-5");
  EXPECT_EQ(signedStyle(0LL), " 0");
  EXPECT_EQ(plainNumber(36), "36");
  EXPECT_EQ(signedStyle(1.5), " 1.5");
  EXPECT_EQ(signedStyle(1000.0), " 1000");
  EXPECT_EQ(formatDouble(0.18), "0.18");
  EXPECT_EQ(formatDouble(0.18, ','), "0,18");
  EXPECT_EQ(formatDouble(3), "3");
  EXPECT_EQ(formatDouble(0.1 + 0.2), "0.3");
  EXPECT_EQ(formatCurrency(Currency::fromScaled(125000)), "12.5");
  EXPECT_EQ(formatCurrency(Currency::fromScaled(-1)), "-0.0001");
  EXPECT_EQ(formatCurrency(Currency::fromScaled(25000), ','), "2,5");
}

TEST(Convert, CommaLocaleReadsCommaAsTheSeparator) {
  EXPECT_EQ(toDouble("0,18", ','), 0.18);
  EXPECT_EQ(toInt16("2,5", ','), 2);
  EXPECT_EQ(toCurrency("1,5", ',')->scaled, 15000);
  EXPECT_EQ(toDouble("0.18", ','), std::nullopt);
}

}  // namespace
}  // namespace ov
