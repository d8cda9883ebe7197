/*
 * Formats a double as JSON number text. decompose takes the shortest round-trip digits from
 * std::to_chars in scientific form. float_text places the decimal point in plain notation when
 * point is above -5 and at most 16, and uses an exponent form otherwise. Non-finite values become
 * null.
 */
#include "json/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vorn_json {
namespace {

// Shortest decimal digits of |f| and the exponent of the first digit's place
// plus one (`point`): f = 0.DIGITS * 10^point.
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

Decimal decompose(double f) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  Decimal d;
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  auto e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  // For 1.5e-07 the digits are "15" and exp is -7, so point is -6.
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  d.point = exp + 1;
  return d;
}

}  // namespace

std::string float_text(double f) {
  if (!std::isfinite(f)) return "null";
  Decimal d = decompose(f);
  const int len = static_cast<int>(d.digits.size());
  // For 123.0, "1.23e+02" gives digits "123" and point 3, so k is 0 and the result is "123.0". For
  // -0.0, digits "0" and point 1 give "-0.0".
  const int k = d.point - len;  // exponent of the last digit
  const int kk = d.point;
  std::string out = d.negative ? "-" : "";
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += d.digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d.digits;
  } else {
    // For 1e21, point 22 exceeds 16, so the result is "1" then "e21". kk - 1 recovers the leading
    // digit's exponent.
    out += d.digits[0];
    if (len > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

}  // namespace vorn_json
