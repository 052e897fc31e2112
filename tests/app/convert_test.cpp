/*
 * Tests the number conversions used for server and page text, running every case under two process
 * locales through a parameterized fixture. SetUp saves both the C locale and the C++ global locale
 * before installing the parameter's, and TearDown puts both back, so no test leaks its locale into
 * the next. Each case table pairs a text with its expected result, where an empty optional means
 * the text is rejected.
 */
#include "app/convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace ov {
namespace {

// Every conversion runs under the C locale and under one that writes "1,5":
// the rules must not change with the process locale (the toolkit sets it
// from the environment).
class Convert : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A null argument only queries; the result is copied into a string because the next setlocale
    // call may overwrite the buffer it points to.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, GetParam()))
      GTEST_SKIP() << "locale " << GetParam() << " is not installed (scripts/common.sh generates it)";
    // std::locale::global returns the previous global locale, kept so TearDown can restore it.
    savedCpp_ = std::locale::global(std::locale(GetParam()));
  }
  void TearDown() override {
    std::setlocale(LC_ALL, saved_.c_str());
    std::locale::global(savedCpp_);
  }

 private:
  std::string saved_;
  std::locale savedCpp_;
};

// Test names allow only letters, digits and underscores, so the locale name is replaced by a plain
// word.
INSTANTIATE_TEST_SUITE_P(Locales, Convert, ::testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "German"); });

// An expected value of nullopt means that conversion rejects the text.
struct IntCase {
  const char* text;
  std::optional<long> int16, int32;
};

TEST_P(Convert, IntegersRoundHalfToEvenAndRejectWhatIsNotANumber) {
  // "32768" fits 32 bits but not 16; "2.5" becomes 2 and "3.5" becomes 4, rounding half to even.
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
    // Both widths are widened to optional<long> so they compare against one expected column.
    EXPECT_EQ(a ? std::optional<long>(*a) : std::nullopt, c.int16) << c.text;
    EXPECT_EQ(b ? std::optional<long>(*b) : std::nullopt, c.int32) << c.text;
  }
}

TEST_P(Convert, CurrencyKeepsFourDecimalsExactly) {
  // The scaled value is the amount times 10000: "12.5" gives 125000, and "0.00015" rounds half to
  // even to 2; the largest int64 passes, one more is rejected.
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

// Reading stops at the first character that cannot continue the number; "1 2 3" gives 123, and
// text without a number gives 0.
TEST_P(Convert, LenientValueReadsALeadingNumber) {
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

TEST_P(Convert, NumberStylesForOutgoingText) {
  // Non-negative numbers get a leading space in place of a sign.
  EXPECT_EQ(signedStyle(25LL), " 25");
  EXPECT_EQ(signedStyle(-5LL), "-5");
  EXPECT_EQ(signedStyle(0LL), " 0");
  EXPECT_EQ(plainNumber(36), "36");
  EXPECT_EQ(signedStyle(1.5), " 1.5");
  EXPECT_EQ(signedStyle(1000.0), " 1000");
  EXPECT_EQ(formatDouble(0.18), "0.18");
  EXPECT_EQ(formatDouble(1e16), "1E+16");
  EXPECT_EQ(formatDouble(1e-5), "1E-05");
  EXPECT_EQ(formatDouble(3), "3");
  EXPECT_EQ(formatDouble(0.1 + 0.2), "0.3");
  EXPECT_EQ(formatCurrency(Currency::fromScaled(125000)), "12.5");
  EXPECT_EQ(formatCurrency(Currency::fromScaled(-1)), "-0.0001");
}

TEST_P(Convert, TheDecimalPointIsAlwaysAPoint) {
  EXPECT_EQ(toDouble("0.18"), 0.18);
  EXPECT_EQ(toDouble("0,18"), std::nullopt);
  EXPECT_EQ(toInt16("2,5"), std::nullopt);
  // An underflow reads as 0, but an overflow in either direction is rejected.
  EXPECT_EQ(toDouble("1e-999"), 0.0);
  EXPECT_EQ(toDouble("1e999"), std::nullopt);
  EXPECT_EQ(toDouble("-1e999"), std::nullopt);
  EXPECT_EQ(toInt32("1e999"), std::nullopt);
}

// Grouping commas must come before groups of three digits, so "12,50" and "1,2345" are rejected,
// and only one sign is allowed.
TEST_P(Convert, PageNumbersAsTheCafeWritesThem) {
  struct Case {
    const char* text;
    std::optional<std::string> plain;
  } cases[] = {
      {"1,250.00", "1250.00"},   {"\x80" "1.50", "1.50"},      {"1.50 EUR", "1.50"},
      {" $ 3 ", "3"},            {"-$1,000", "-1000"},         {"$-5", "-5"},
      {"1,250,000.5", "1250000.5"}, {"K\xe8 30", "30"},         {"30 z\xb3", "30"},
      {"2", "2"},                {".5", ".5"},                 {"", {}},
      {"12,50", {}},             {"1,2345", {}},               {",100", {}},
      {"100,", {}},              {"1.5e3", {}},                {"EUR", {}},
      {"EUR 1 USD", {}},         {"1.50 EUROS", {}},           {"--1", {}},
      {"-$-1", {}},              {"1.2.3", {}},                {"3 pcs!", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(plainPageNumber(c.text), c.plain) << c.text;
}

}  // namespace
}  // namespace ov
