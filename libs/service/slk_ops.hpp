// Records of the short-lived key operations (the operations are members of Operations, operations.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "core/slk.hpp"

namespace vorn_service {

// A new key as the human asked for it; every field arrives set. The grant is
// the key's own permission and limit records, so nothing is copied field by field.
struct CreateSlkParams {
  std::string name;
  std::vector<vorn_codec::Uuid> wallet_ids;
  bool all_wallets = false;
  std::uint64_t duration_secs = 0;
  vorn_core::SlkPermissions permissions;
  vorn_core::SlkConstraints constraints;
  bool fallback_to_approval = false;
  bool all_addresses = false;
};

// The longest validity window a key may have (100 years).
inline constexpr std::uint64_t kMaxSlkDurationSecs = 100ull * 366 * 24 * 3600;

}  // namespace vorn_service
