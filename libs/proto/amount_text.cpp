/*
 * Formats unsigned integer amounts as fixed-point decimal text by inserting a point into the digit
 * string, and cuts short wallet ids.
 */
#include "proto/amount_text.hpp"

namespace zere_zover {

namespace {

// Pads so a digit precedes the point: "5" with 3 places becomes "0005", then "0.005".
std::string shift_point(std::string digits, std::size_t places) {
  if (places == 0) return digits;
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  digits.insert(digits.size() - places, 1, '.');
  return digits;
}

}  // namespace

std::string sol_amount_text(std::uint64_t lamports) { return shift_point(std::to_string(lamports), 9); }

std::string token_amount_text(std::uint64_t raw, std::uint8_t decimals) {
  return shift_point(std::to_string(raw), decimals);
}

std::string short_id(const vorn_codec::Uuid& wallet_id) { return vorn_codec::to_string(wallet_id).substr(0, 4); }

}  // namespace zere_zover
