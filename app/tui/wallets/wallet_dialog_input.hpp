// Small helpers of the Wallets tab's money dialogs: the decimals check of an
// amount text and the daemon's form of a wallet id.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec/uuid.hpp"

namespace vorn::tui {

bool is_ascii_digit(char32_t c);

// True when `amount` has at most `decimals` digits after its point (the
// amount parsers drop surplus digits; a send refuses them instead).
bool fits_decimals(std::string_view amount, std::uint8_t decimals);

// Lower-case hyphenated text of a wallet id, as the daemon takes it.
std::string id_text(const vorn_codec::Uuid& id);

}  // namespace vorn::tui
