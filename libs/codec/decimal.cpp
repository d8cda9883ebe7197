/*
 * Converts decimal amount text to integer base units and back without floating point. The code is
 * generic over the unsigned type, and the public functions instantiate it for uint64 and u128.
 * parse_exact checks the characters and drops trailing fraction zeros. It then feeds the whole
 * digits, followed by exactly `decimals` fraction digits padded with zeros, into one integer,
 * checking for overflow at each digit. format_exact prints all the digits and splits off the last
 * `decimals` as the fraction.
 */
#include "codec/decimal.hpp"

#include <limits>

namespace vorn_codec {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

template <class U>
std::expected<U, AmountError> parse_exact(std::string_view text, unsigned decimals) {
  bool blank = true;
  for (char c : text) {
    if (!is_space(c)) blank = false;
  }
  // Only text that is empty or all whitespace is Empty; whitespace next to digits fails later as
  // NotANumber.
  if (blank) return std::unexpected(AmountError::Empty);

  auto point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view frac = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  // A lone "." has no digits. A second '.' ends up in frac and fails the digit check.
  if (whole.empty() && frac.empty()) return std::unexpected(AmountError::NotANumber);
  for (std::string_view part : {whole, frac}) {
    for (char c : part) {
      if (c < '0' || c > '9') return std::unexpected(AmountError::NotANumber);
    }
  }
  // Zeros at the end of the fraction add no precision.
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  // Trimming first means "1.50" with 1 decimal is accepted, because only "5" is left to count.
  if (frac.size() > decimals) return std::unexpected(AmountError::TooPrecise);

  constexpr U kMax = std::numeric_limits<U>::max();
  U units = 0;
  auto push_digit = [&](unsigned digit) {
    // units * 10 + digit fits exactly when units <= floor((max - digit) / 10), and this test never
    // overflows itself.
    if (units > (kMax - digit) / 10) return false;
    units = units * 10 + digit;
    return true;
  };
  for (char c : whole) {
    if (!push_digit(static_cast<unsigned>(c - '0'))) return std::unexpected(AmountError::TooLarge);
  }
  // For example, "1.5" with 9 decimals pushes 1, then 5, then eight zeros, giving 1500000000.
  for (unsigned i = 0; i < decimals; ++i) {
    unsigned digit = i < frac.size() ? static_cast<unsigned>(frac[i] - '0') : 0;
    if (!push_digit(digit)) return std::unexpected(AmountError::TooLarge);
  }
  return units;
}

template <class U>
std::string format_exact(U units, unsigned decimals) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(units % 10)));
    units /= 10;
  } while (units != 0);
  if (decimals == 0) return digits;
  // Pads so that at least one whole digit is left: units 5 with 3 decimals becomes "0005", which
  // splits into "0" and "005" and prints as "0.005".
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string frac = digits.substr(digits.size() - decimals);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? whole : whole + "." + frac;
}

}  // namespace

std::string_view message(AmountError e) {
  switch (e) {
    case AmountError::Empty: return "amount is empty";
    case AmountError::NotANumber: return "amount is not a plain decimal number";
    case AmountError::TooPrecise: return "amount has more decimal places than the token allows";
    case AmountError::TooLarge: return "amount is too large";
  }
  // Reached only for a value outside the listed enumerators.
  return "invalid amount";
}

std::expected<std::uint64_t, AmountError> parse_units(std::string_view text, unsigned decimals) {
  return parse_exact<std::uint64_t>(text, decimals);
}

std::expected<u128, AmountError> parse_units_u128(std::string_view text, unsigned decimals) {
  return parse_exact<u128>(text, decimals);
}

std::string format_units(std::uint64_t units, unsigned decimals) { return format_exact(units, decimals); }

std::string format_units_u128(u128 units, unsigned decimals) { return format_exact(units, decimals); }

// With 0 decimals no fraction is split off, so this prints the plain integer.
std::string u128_to_string(u128 v) { return format_exact(v, 0); }

}  // namespace vorn_codec
