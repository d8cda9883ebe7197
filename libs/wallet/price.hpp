// The current SOL price in US dollars from the price service.
#pragma once

#include <expected>
#include <string_view>

#include "wallet/http_client.hpp"
#include "wallet/wallet_error.hpp"

namespace vorn_wallet {

inline constexpr std::string_view kDefaultPriceBase = "https://api.coingecko.com";

// One GET of "<base>/api/v3/simple/price?ids=solana&vs_currencies=usd"; no cache.
std::expected<double, WalletError> fetch_sol_usd_price(std::string_view base_url = kDefaultPriceBase,
                                                       const HttpOptions& http = {});

}  // namespace vorn_wallet
