// Records of the short-lived key operations (the operations are ServiceState methods).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"

namespace vorn_service {

// A new key as the human asked for it; every field arrives set.
struct CreateSlkParams {
  std::string name;
  std::vector<vorn_codec::Uuid> wallet_ids;
  bool all_wallets = false;
  std::uint64_t duration_secs = 0;
  bool can_balance = false;
  bool can_receive = false;
  bool can_send = false;
  bool can_send_tokens = false;
  bool can_swap = false;
  bool can_sign = false;
  std::optional<std::string> max_amount_per_tx;
  std::optional<std::string> total_amount;
  std::vector<std::string> allowed_tokens;
  std::vector<std::string> denied_tokens;
  vorn_core::TokenConstraintsMap token_constraints;
  std::optional<std::uint16_t> max_slippage_bps;
  std::vector<std::string> whitelist;
  bool fallback_to_approval = false;
  bool all_addresses = false;
};

// The longest validity window a key may have (100 years).
inline constexpr std::uint64_t kMaxSlkDurationSecs = 100ull * 366 * 24 * 3600;

}  // namespace vorn_service
