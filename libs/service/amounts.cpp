/*
 * Reads an amount text into integer base units with the codec's exact parser, turning each of its
 * failure kinds into an "Invalid amount: ..." message and also refusing a result of zero; the text
 * echoed in each message passes through shown first, so the message stays bounded and printable.
 */
#include "service/amounts.hpp"

#include "codec/decimal.hpp"

namespace vorn_service {

namespace {

// The amount as shown back in an error: bounded and without control characters,
// since it comes from outside.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 64)) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become '?'; bytes at or above 0x80 pass through unchanged.
    out.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  if (text.size() > 64) out += "...";
  return out;
}

}  // namespace

std::expected<std::uint64_t, std::string> parse_amount_units(std::string_view text, unsigned decimals) {
  auto units = vorn_codec::parse_units(text, decimals);
  if (!units) {
    switch (units.error()) {
      case vorn_codec::AmountError::Empty:
        return std::unexpected(std::string("Invalid amount: the amount is empty"));
      case vorn_codec::AmountError::NotANumber:
        return std::unexpected("Invalid amount: " + shown(text) + " is not a positive decimal number");
      case vorn_codec::AmountError::TooPrecise:
        return std::unexpected("Invalid amount: " + shown(text) + " has more than " + std::to_string(decimals) +
                               " decimal places");
      case vorn_codec::AmountError::TooLarge:
        return std::unexpected("Invalid amount: " + shown(text) + " is too large");
    }
  }
  // Zero is not a codec failure, so a text such as "0.000" parses to 0 units and is refused here
  // instead.
  if (*units == 0) return std::unexpected("Invalid amount: " + shown(text) + " must be greater than zero");
  return *units;
}

}  // namespace vorn_service
