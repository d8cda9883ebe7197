// Client of the Raydium swap service's transaction API.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wallet/http_client.hpp"
#include "wallet/solana_tx.hpp"
#include "wallet/swap_types.hpp"
#include "wallet/versioned_tx.hpp"

namespace vorn_wallet::swap {

// Default base URL; both calls append their own path to it.
inline constexpr std::string_view kDefaultRaydiumBase = "https://transaction-v1.raydium.io";

class RaydiumClient {
 public:
  // Every argument has a default, so RaydiumClient() uses the default base with no key.
  explicit RaydiumClient(std::optional<std::string> api_key = std::nullopt,
                         std::string base = std::string(kDefaultRaydiumBase), HttpOptions http = {})
      : api_key_(std::move(api_key)), base_(std::move(base)), http_(http) {}

  // Quotes a fixed input amount; the reply supplies the output and its minimum.
  std::expected<SwapQuote, SwapError> quote(std::string_view input_mint, std::string_view output_mint,
                                            std::uint64_t amount, std::uint16_t slippage_bps) const;
  std::expected<VersionedTransaction, SwapError> swap_transaction(const SwapQuote& quote,
                                                                  const Pubkey& user) const;
  // Its requests end at once once `flag` is set (HttpOptions::abandon).
  void abandon_with(std::shared_ptr<const std::atomic<bool>> flag) { http_.abandon = std::move(flag); }

 private:
  // When set, sent as a bearer token on both calls; unlike the Jupiter client, the base URL does
  // not change with it.
  std::optional<std::string> api_key_;
  std::string base_;
  // Passed to every request; abandon_with sets its abandon flag.
  HttpOptions http_;
};

// 50 -> "0.50", 65535 -> "655.35".
std::string bps_to_percent(std::uint16_t bps);

}  // namespace vorn_wallet::swap
