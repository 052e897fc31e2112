#include "app/convert.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace ov {
namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal number written as sign, digits, separator, digits, exponent;
// the whole text must be consumed. Digits are kept exactly for currency.
struct Decimal {
  bool negative = false;
  std::string digits;  // integer and fraction digits, without the separator
  int fractionDigits = 0;
  int exponent = 0;
};

std::optional<Decimal> parseDecimal(std::string_view text, char decimal) {
  std::string_view s = trimBlanks(text);
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  bool anyDigit = false, seenPoint = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      d.digits += c;
      anyDigit = true;
      if (seenPoint) ++d.fractionDigits;
    } else if (c == decimal && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return std::nullopt;
    long e = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (s[i] - '0');
    d.exponent = static_cast<int>(negExp ? -e : e);
  }
  if (i != s.size()) return std::nullopt;
  return d;
}

double toDoubleValue(const Decimal& d) {
  std::string c = (d.negative ? "-" : "") + d.digits + "e" +
                  std::to_string(d.exponent - d.fractionDigits);
  return std::strtod(c.c_str(), nullptr);
}

template <typename Int>
std::optional<Int> toInteger(std::string_view text, char decimal) {
  auto d = parseDecimal(text, decimal);
  if (!d) return std::nullopt;
  double v = roundHalfEven(toDoubleValue(*d));
  if (!(v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(v);
}

std::string trimZeros(std::string s, char decimal) {
  auto p = s.find('.');
  if (p != std::string::npos && s.find('e') == std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  p = s.find('.');
  if (p != std::string::npos) s[p] = decimal;
  return s;
}

}  // namespace

double roundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  double r = std::nearbyint(v);  // the default rounding mode is to nearest, ties to even
  return r;
}

std::optional<std::int16_t> toInt16(std::string_view text, char decimal) {
  return toInteger<std::int16_t>(text, decimal);
}

std::optional<std::int32_t> toInt32(std::string_view text, char decimal) {
  return toInteger<std::int32_t>(text, decimal);
}

std::optional<double> toDouble(std::string_view text, char decimal) {
  auto d = parseDecimal(text, decimal);
  if (!d) return std::nullopt;
  double v = toDoubleValue(*d);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<Currency> toCurrency(std::string_view text, char decimal) {
  auto d = parseDecimal(text, decimal);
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
  if (shift < 0) {
    std::size_t n = static_cast<std::size_t>(-shift);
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
    if (above || (half && (mag % 2 == 1))) ++mag;
  }
  const u128 limit = static_cast<u128>(std::numeric_limits<std::int64_t>::max());
  if (mag > limit + (d->negative ? 1 : 0)) return std::nullopt;
  std::int64_t v = d->negative ? static_cast<std::int64_t>(-static_cast<i128>(mag))
                               : static_cast<std::int64_t>(mag);
  return Currency::fromScaled(v);
}

double lenientValue(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
  std::size_t i = 0;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      num += s[i];
      digits = true;
    } else if (s[i] == '.' && !point) {
      num += '.';
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::size_t j = i + 1;
    std::string e = "e";
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) e += s[j++];
    bool expDigits = false;
    for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
      e += s[j];
      expDigits = true;
    }
    if (expDigits) num += e;
  }
  double v = std::strtod(num.c_str(), nullptr);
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

std::string plainNumber(long long v) { return std::to_string(v); }

std::string signedStyle(long long v) { return v < 0 ? std::to_string(v) : " " + std::to_string(v); }

std::string formatDouble(double v, char decimal) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string s = buf;
  if (s.find('e') != std::string::npos) {
    // 1e+16 in the style "1E+16".
    for (char& c : s)
      if (c == 'e') c = 'E';
    auto p = s.find('.');
    if (p != std::string::npos) s[p] = decimal;
    return s;
  }
  return trimZeros(s, decimal);
}

std::string signedStyle(double v, char decimal) {
  std::string s = formatDouble(v, decimal);
  return v < 0 || s[0] == '-' ? s : " " + s;
}

std::string formatCurrency(Currency c, char decimal) {
  std::int64_t v = c.scaled;
  bool neg = v < 0;
  unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string s = std::to_string(mag / 10000);
  unsigned long long frac = mag % 10000;
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04llu", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += decimal;
    s += f;
  }
  return neg ? "-" + s : s;
}

}  // namespace ov
