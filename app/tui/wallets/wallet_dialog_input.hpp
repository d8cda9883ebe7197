// Small helpers of the Wallets tab's dialogs: the decimals check of an amount
// text, the daemon's form of a wallet id and the notice of a repeated name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

bool is_ascii_digit(char32_t c);

// True when `amount` has at most `decimals` digits after its point (the
// amount parsers drop surplus digits; a send refuses them instead).
bool fits_decimals(std::string_view amount, std::uint8_t decimals);

// Lower-case hyphenated text of a wallet id, as the daemon takes it.
std::string id_text(const vorn_codec::Uuid& id);

// A name another wallet carries stays allowed, but then names neither wallet
// for agents. The notice that says so when a wallet other than `own_id`
// carries `name`; none otherwise.
std::optional<std::string> same_name_notice(const std::vector<vorn_wallet::Wallet>& wallets, std::string_view name,
                                            std::string_view own_id);

}  // namespace vorn::tui
