/*
 * Small checks and texts for the wallet dialogs: a digit test and a decimal-places test on typed
 * amounts, a wallet id as text, and a warning when another wallet shares a name.
 */
#include "tui/wallets/wallet_dialog_input.hpp"

namespace vorn::tui {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool fits_decimals(std::string_view amount, std::uint8_t decimals) {
  const auto point = amount.find('.');
  if (point == std::string_view::npos) return true;
  // For example, "1.250" with 2 decimals has 3 digits after the point and fails, while "12." has 0
  // and passes.
  return amount.size() - point - 1 <= decimals;
}

std::string id_text(const vorn_codec::Uuid& id) { return vorn_codec::to_string(id); }

std::optional<std::string> same_name_notice(const std::vector<vorn_wallet::Wallet>& wallets, std::string_view name,
                                            std::string_view own_id) {
  for (const auto& w : wallets) {
    // The wallet's own id is skipped, so keeping its current name raises no notice; the first
    // other match ends the search.
    if (w.name != name || id_text(w.id) == own_id) continue;
    const std::string quoted = "\"" + std::string(name) + "\"";
    return "Another wallet is also named " + quoted + ": agents that name " + quoted +
           " are refused as ambiguous and must name either wallet by its id";
  }
  return std::nullopt;
}

}  // namespace vorn::tui
