// Amount and identity texts that agent responses carry. Integer arithmetic only.
#pragma once

#include <cstdint>
#include <string>

#include "codec/uuid.hpp"

namespace zere_zover {

// Lamports as SOL with exactly nine places: 1 -> "0.000000001", 1500000000 -> "1.500000000".
// Also the history amount of any transfer (base units over 10^9).
std::string sol_amount_text(std::uint64_t lamports);

// A token balance: the raw amount shifted by `decimals` places, trailing zeros
// kept ("1.500000"); with 0 decimals the plain integer.
std::string token_amount_text(std::uint64_t raw, std::uint8_t decimals);

// The first four characters of the wallet id's hyphenated lower-case text.
std::string short_id(const vorn_codec::Uuid& wallet_id);

}  // namespace zere_zover
