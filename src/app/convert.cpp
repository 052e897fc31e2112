#include "app/convert.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ov {
namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// Only space and tab are trimmed; a line feed makes strict text fail.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number written as sign, digits, point, digits, exponent;
// the whole text must be consumed. Digits are kept exactly for currency.
struct Decimal {
  bool negative = false;
  // The value is digits × 10^(exponent − fractionDigits): "12.5e1" gives digits "125",
  // fractionDigits 1, exponent 1, so 125.
  std::string digits;  // integer and fraction digits, without the point
  int fractionDigits = 0;
  int exponent = 0;
};

std::optional<Decimal> parseDecimal(std::string_view text) {
  std::string_view s = trimBlanks(text);
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool anyDigit = false, seenPoint = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isDigit(c)) {
      d.digits += c;
      anyDigit = true;
      if (seenPoint) ++d.fractionDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  // A point needs a digit on one side: ".5" and "5." parse, "." alone does not.
  if (!anyDigit) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    // An exponent marker needs a digit after its optional sign, so "1e" and "1e+" fail.
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    long e = 0;
    for (; i < s.size() && isDigit(s[i]); ++i)
      if (e < 100000) e = e * 10 + (s[i] - '0');
    d.exponent = static_cast<int>(negExp ? -e : e);
  }
  // Trailing text such as "12abc" fails the whole conversion.
  if (i != s.size()) return std::nullopt;
  return d;
}

// The value of a parsed number, without regard to any locale. Beyond the
// largest double it is infinite, below the smallest 0 (as strtod would say).
double toDoubleValue(const Decimal& d) {
  // "1.50" becomes "150e-2"; from_chars ignores the locale.
  const std::string c = d.digits + "e" + std::to_string(d.exponent - d.fractionDigits);
  double v = 0;
  if (std::from_chars(c.data(), c.data() + c.size(), v).ec == std::errc::result_out_of_range) {
    // The place of the first significant digit tells which end it is beyond.
    const auto first = d.digits.find_first_not_of('0');
    // The decimal place of the first nonzero digit: "1e400" gives 1 − 0 + 400 = 401, so infinity;
    // "0.001e-400" gives 1 − 3 − 400 = −402, so 0.
    const long place = static_cast<long>(d.digits.size() - first) - d.fractionDigits + d.exponent;
    v = place > 0 ? HUGE_VAL : 0.0;
  }
  return d.negative ? -v : v;
}

template <typename Int>
std::optional<Int> toInteger(std::string_view text) {
  auto d = parseDecimal(text);
  if (!d) return std::nullopt;
  // Rounding comes before the range check: "2.5" gives 2, "3.5" gives 4, and "32767.5" rounds to
  // 32768, which is outside int16, so nullopt; the negated test also rejects infinity.
  double v = roundHalfEven(toDoubleValue(*d));
  if (!(v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(v);
}

// A currency sign or code around a page's number: up to four letters, "$"
// or characters outside ASCII (the symbols of every code page, and the
// abbreviations written in them).
bool isCurrencyChar(char c) {
  // Bytes are counted one at a time, so a sign written in several bytes takes several of the four
  // places.
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || u >= 0x80;
}

std::size_t currencyPrefix(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && isCurrencyChar(s[n])) ++n;
  return n;
}

std::size_t currencySuffix(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && isCurrencyChar(s[s.size() - 1 - n])) ++n;
  return n;
}

constexpr std::size_t kMaxCurrencyLength = 4;

}  // namespace

double roundHalfEven(double v) {
  // Infinity and NaN come back unchanged.
  if (!std::isfinite(v)) return v;
  double r = std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
  return r;
}

std::optional<std::int16_t> toInt16(std::string_view text) { return toInteger<std::int16_t>(text); }

std::optional<std::int32_t> toInt32(std::string_view text) { return toInteger<std::int32_t>(text); }

std::optional<double> toDouble(std::string_view text) {
  auto d = parseDecimal(text);
  if (!d) return std::nullopt;
  double v = toDoubleValue(*d);
  // Overflow is refused, but an underflow to 0 is kept.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<Currency> toCurrency(std::string_view text) {
  auto d = parseDecimal(text);
  if (!d) return std::nullopt;
  // Scale by 10^4 exactly: shift = 4 - fraction digits + exponent.
  int shift = 4 - d->fractionDigits + d->exponent;
  std::string digits = d->digits;
  while (digits.size() > 1 && digits.front() == '0') digits.erase(0, 1);
  if (shift > 0) {
    if (digits != "0") digits.append(static_cast<std::size_t>(shift), '0');
    shift = 0;
  }
  std::string dropped;
  // Digits past the fourth decimal move into dropped; "0.00015" gives kept "1", dropped "5".
  if (shift < 0) {
    std::size_t n = static_cast<std::size_t>(-shift);
    // Fewer digits than the shift: everything is dropped behind padding zeros and the kept value
    // is 0.
    if (n >= digits.size()) {
      dropped = std::string(n - digits.size(), '0') + digits;
      digits = "0";
    } else {
      dropped = digits.substr(digits.size() - n);
      digits.erase(digits.size() - n);
    }
  }
  if (digits.size() > 19) return std::nullopt;
  u128 mag = 0;
  for (char c : digits) mag = mag * 10 + static_cast<unsigned>(c - '0');
  // Round half to even on the dropped digits.
  if (!dropped.empty()) {
    bool half = dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
    bool above = dropped[0] > '5' || (dropped[0] == '5' && !half);
    // Exactly half rounds to even: "0.00015" goes from 1 to 2, "0.00005" stays 0.
    if (above || (half && (mag % 2 == 1))) ++mag;
  }
  const u128 limit = static_cast<u128>(std::numeric_limits<std::int64_t>::max());
  // A negative value may reach one past INT64_MAX, which is INT64_MIN.
  if (mag > limit + (d->negative ? 1 : 0)) return std::nullopt;
  // The negation happens in 128 bits, so a magnitude of 2^63 does not overflow.
  std::int64_t v = d->negative ? static_cast<std::int64_t>(-static_cast<i128>(mag))
                               : static_cast<std::int64_t>(mag);
  return Currency::fromScaled(v);
}

double lenientValue(std::string_view text) {
  std::string s;
  // Whitespace is dropped everywhere, not only at the ends: "1 2" reads as 12.
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool point = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      d.digits += s[i];
      if (point) ++d.fractionDigits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (d.digits.empty()) return 0.0;
  // "d" and "D" also mark an exponent; a marker without digits means exponent 0, so "5e" reads as
  // 5.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    bool negExp = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) negExp = s[j++] == '-';
    long e = 0;
    for (; j < s.size() && isDigit(s[j]); ++j)
      if (e < 100000) e = e * 10 + (s[j] - '0');
    d.exponent = static_cast<int>(negExp ? -e : e);
  }
  double v = toDoubleValue(d);
  return std::isfinite(v) ? v : 0.0;
}

std::optional<std::int32_t> valLong(std::string_view text) {
  double v = roundHalfEven(lenientValue(text));
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::int16_t> valInt(std::string_view text) {
  double v = roundHalfEven(lenientValue(text));
  if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(v);
}

std::optional<std::string> plainPageNumber(std::string_view text) {
  std::string_view s = trimBlanks(text);
  bool negative = false;
  auto takeSign = [&] {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
      negative = s.front() == '-';
      s.remove_prefix(1);
      return true;
    }
    return false;
  };
  const bool signFirst = takeSign();
  const std::size_t prefix = currencyPrefix(s);
  // When the text after the sign is all currency characters, it counts as a prefix only.
  const std::size_t suffix = prefix == s.size() ? 0 : currencySuffix(s);
  // "1.50 EUR" has suffix 3 and prefix 0; a sign or code on both sides, or one longer than four
  // characters, fails.
  if ((prefix && suffix) || prefix > kMaxCurrencyLength || suffix > kMaxCurrencyLength) return std::nullopt;
  s = trimBlanks(s.substr(prefix, s.size() - prefix - suffix));
  // One sign only, before or after the prefix: "-$1.50" and "$-1.50" pass, "-$-1.50" fails.
  if (takeSign() && signFirst) return std::nullopt;

  // Digits with "," between groups of three, then "." and the fraction.
  std::string plain = negative ? "-" : "";
  std::size_t i = 0, group = 0;
  bool grouped = false;
  for (; i < s.size() && (isDigit(s[i]) || s[i] == ','); ++i) {
    if (s[i] == ',') {
      // A comma needs digits before it, the first group has at most three digits and each later
      // group exactly three: "1,250" passes, "12,50" and "1234,567" fail.
      if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return std::nullopt;
      grouped = true;
      group = 0;
      continue;
    }
    plain += s[i];
    ++group;
  }
  if (grouped && group != 3) return std::nullopt;
  std::string_view rest = s.substr(i);
  // Only digits and points may follow; a second point is caught by parseDecimal below.
  for (char c : rest)
    if (!isDigit(c) && c != '.') return std::nullopt;  // no exponent, no second sign
  plain.append(rest);
  if (!parseDecimal(plain)) return std::nullopt;
  return plain;
}

std::string plainNumber(long long v) { return std::to_string(v); }

// Zero and positive values get a leading space: 0 gives " 0".
std::string signedStyle(long long v) { return v < 0 ? std::to_string(v) : " " + std::to_string(v); }

std::string formatDouble(double v) {
  char buf[64];
  // General format with 15 significant digits picks fixed or scientific notation and drops
  // trailing zeros, as %g does.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  // 1e+16 in the style "1E+16".
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string signedStyle(double v) {
  std::string s = formatDouble(v);
  // Also checks the text because -0.0 is not below 0 but is written "-0".
  return v < 0 || s[0] == '-' ? s : " " + s;
}

std::string formatCurrency(Currency c) {
  std::int64_t v = c.scaled;
  bool neg = v < 0;
  // Negated as unsigned, so INT64_MIN has a magnitude too.
  unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string s = std::to_string(mag / 10000);
  unsigned long long frac = mag % 10000;
  if (frac) {
    char buf[8];
    // The fraction is padded to four digits and then its trailing zeros are cut: scaled 10050
    // gives "0050", then "005", so "1.005".
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += '.';
    s += f;
  }
  return neg ? "-" + s : s;
}

}  // namespace ov
