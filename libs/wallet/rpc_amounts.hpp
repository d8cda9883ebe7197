// Amount texts <-> raw integer amounts (lamports, raw token units).
// Parsing is exact: no floating point on the way from text to a transaction.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "wallet/wallet_error.hpp"

namespace vorn_wallet {

inline constexpr std::uint64_t kLamportsPerSol = 1'000'000'000;

// "1.5" with 9 decimals -> 1500000000. Surplus fraction digits are dropped, not rounded.
std::expected<std::uint64_t, WalletError> token_ui_to_raw(std::string_view text, std::uint8_t decimals);
// SOL text -> lamports; refuses "inf", "nan" and "infinity" by name.
std::expected<std::uint64_t, WalletError> sol_to_lamports(std::string_view text);
// 1500000000 with 9 decimals -> "1.500000000" (trailing zeros kept).
std::string token_raw_to_ui(std::uint64_t raw, std::uint8_t decimals);
// Display only: "0.000100 SOL", "1.0000 SOL".
std::string format_lamports_as_sol(std::uint64_t lamports);

}  // namespace vorn_wallet
