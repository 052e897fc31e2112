#pragma once
// Number conversions between text and numbers as the protocol, the settings
// and the pages use them. The rules are fixed: "." is the decimal point
// whatever the process locale says (the toolkit sets the C library's locale
// from the environment, so nothing here goes through it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov {

// Fixed point with four decimal places, 64-bit.
struct Currency {
  std::int64_t scaled = 0;  // value × 10000
  static Currency fromScaled(std::int64_t v) { return {v}; }
  double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
  bool operator==(const Currency&) const = default;
};

// Strict conversions: surrounding blanks allowed, a sign, digits, "." and
// an exponent; a fraction rounds half to even. Not a number or out of range
// gives nullopt.
std::optional<std::int16_t> toInt16(std::string_view text);
std::optional<std::int32_t> toInt32(std::string_view text);
std::optional<double> toDouble(std::string_view text);
std::optional<Currency> toCurrency(std::string_view text);

// A number as a café's page writes it ("1,250.00", "€1.50", "1.50 EUR"),
// as plain text for the strict conversions ("1250.00", "1.50"): digits with
// "," between groups of three, "." before the fraction, a sign, and at most
// one currency sign or code (up to four letters, "$" or characters outside
// ASCII) before or after the number. Anything else gives nullopt.
std::optional<std::string> plainPageNumber(std::string_view text);

// The lenient value of a text: blanks, tabs and line feeds skipped,
// then sign, digits, one '.', an exponent; reading stops at the first other
// character; no leading number gives 0. Never fails.
double lenientValue(std::string_view text);
// The lenient value rounded half to even;
// nullopt when the rounded value does not fit the type.
std::optional<std::int32_t> valLong(std::string_view text);
std::optional<std::int16_t> valInt(std::string_view text);

// Rounds half to even.
double roundHalfEven(double v);

// Number styles for outgoing text.
std::string plainNumber(long long v);          // "25", "-5"
std::string signedStyle(long long v);          // " 25", "-5"
// Up to 15 significant digits, no trailing zeros.
std::string formatDouble(double v);
std::string signedStyle(double v);  // " 1.5", "-5"
// Up to four decimals, no trailing zeros.
std::string formatCurrency(Currency c);

}  // namespace ov
