// Amount texts from agents, clients and pages, read once and exactly into
// integer base units. No floating point anywhere on the way to a transfer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vorn_service {

inline constexpr unsigned kSolDecimals = 9;

// Plain positive decimal text ("1.5", "0.000000001") with at most `decimals`
// places into base units. Empty, non-numeric, signed, exponent, zero,
// over-precise and too large amounts fail with "Invalid amount: ..." naming why.
std::expected<std::uint64_t, std::string> parse_amount_units(std::string_view text, unsigned decimals);
// The same for SOL into lamports.
inline std::expected<std::uint64_t, std::string> parse_sol_amount(std::string_view text) {
  return parse_amount_units(text, kSolDecimals);
}

}  // namespace vorn_service
