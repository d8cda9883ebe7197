// Client of the Jupiter swap aggregator: quotes and unsigned swap transactions.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "wallet/http_client.hpp"
#include "wallet/solana_tx.hpp"
#include "wallet/swap_types.hpp"
#include "wallet/versioned_tx.hpp"

namespace vorn_wallet::swap {

inline constexpr std::string_view kDefaultJupiterKeyedBase = "https://api.jup.ag/swap/v1";
inline constexpr std::string_view kDefaultJupiterKeylessBase = "https://lite-api.jup.ag/swap/v1";
// A quote made without a key pays the keyless service's fee.
inline constexpr std::uint16_t kJupiterKeylessFeeBps = 20;

struct JupiterEndpoints {
  std::string keyed_base{kDefaultJupiterKeyedBase};
  std::string keyless_base{kDefaultJupiterKeylessBase};
};

class JupiterClient {
 public:
  explicit JupiterClient(std::optional<std::string> api_key = std::nullopt, JupiterEndpoints endpoints = {},
                         HttpOptions http = {})
      : api_key_(std::move(api_key)), endpoints_(std::move(endpoints)), http_(http) {}

  std::expected<SwapQuote, SwapError> quote(std::string_view input_mint, std::string_view output_mint,
                                            std::uint64_t amount, std::uint16_t slippage_bps) const;
  std::expected<VersionedTransaction, SwapError> swap_transaction(const SwapQuote& quote,
                                                                  const Pubkey& user) const;
  // Its requests end at once once `flag` is set (HttpOptions::abandon).
  void abandon_with(std::shared_ptr<const std::atomic<bool>> flag) { http_.abandon = std::move(flag); }

 private:
  const std::string& base() const { return api_key_ ? endpoints_.keyed_base : endpoints_.keyless_base; }

  std::optional<std::string> api_key_;
  JupiterEndpoints endpoints_;
  HttpOptions http_;
};

// "A(60%) -> B(40%)", or "direct" for an empty plan; exposed for tests.
std::expected<std::string, vorn_json::Error> jupiter_route_label(const vorn_json::Value& quote_reply);

// Reads a swap service's base64 transaction: "Base64 decode: ..." or
// "Transaction decode: ..." as DeserializeTransaction.
std::expected<VersionedTransaction, SwapError> decode_swap_transaction(std::string_view base64_text);

}  // namespace vorn_wallet::swap
