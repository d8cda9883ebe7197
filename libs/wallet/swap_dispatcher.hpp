// The swap front end: asks the two aggregators for a quote in a fixed order and
// fetches the transaction from the one that quoted.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wallet/swap_jupiter.hpp"
#include "wallet/swap_raydium.hpp"
#include "wallet/swap_types.hpp"

namespace vorn_wallet::swap {

class SwapDispatcher {
 public:
  SwapDispatcher(std::optional<std::string> jupiter_api_key, std::optional<std::string> raydium_api_key)
      : jupiter_(std::move(jupiter_api_key)), raydium_(std::move(raydium_api_key)) {}
  SwapDispatcher(JupiterClient jupiter, RaydiumClient raydium)
      : jupiter_(std::move(jupiter)), raydium_(std::move(raydium)) {}

  // Raydium first unless Jupiter is preferred; the second platform only when the first fails.
  std::expected<SwapQuote, SwapError> quote(std::optional<SwapPlatform> preferred, std::string_view input_mint,
                                            std::string_view output_mint, std::uint64_t amount,
                                            std::uint16_t slippage_bps) const;
  // Goes to the platform the quote names ("jupiter" or "raydium", exactly).
  std::expected<VersionedTransaction, SwapError> swap_transaction(const SwapQuote& quote, const Pubkey& user) const;
  // Both platforms' requests end at once once `flag` is set: a process that
  // stops waits for no swap service.
  void abandon_with(const std::shared_ptr<const std::atomic<bool>>& flag) {
    jupiter_.abandon_with(flag);
    raydium_.abandon_with(flag);
  }

 private:
  std::expected<SwapQuote, SwapError> quote_on(SwapPlatform p, std::string_view input_mint,
                                               std::string_view output_mint, std::uint64_t amount,
                                               std::uint16_t slippage_bps) const;

  JupiterClient jupiter_;
  RaydiumClient raydium_;
};

}  // namespace vorn_wallet::swap
