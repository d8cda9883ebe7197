#include "tui/wallets/wallet_dialog_input.hpp"

namespace vorn::tui {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool fits_decimals(std::string_view amount, std::uint8_t decimals) {
  const auto point = amount.find('.');
  if (point == std::string_view::npos) return true;
  return amount.size() - point - 1 <= decimals;
}

std::string id_text(const vorn_codec::Uuid& id) { return vorn_codec::to_string(id); }

}  // namespace vorn::tui
