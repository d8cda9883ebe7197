// Token lookup: symbols, "sol" and mint texts to mint addresses, ranked
// suggestions, decimals of common mints, and the verified token list that the
// lookups fall back on (fetched once per process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wallet/http_client.hpp"
#include "wallet/swap_types.hpp"

namespace vorn_wallet::swap {

inline constexpr std::string_view kWrappedSolMint = "So11111111111111111111111111111111111111112";
inline constexpr std::string_view kDefaultTokenListBase = "https://tokens.jup.ag";

struct TokenSearchResult {
  std::string mint;
  std::string symbol;
  std::string name;
  bool verified = true;
  friend bool operator==(const TokenSearchResult&, const TokenSearchResult&) = default;
};

// Upper-cased symbol -> mint address; the first entry of a symbol wins.
using TokenMap = std::unordered_map<std::string, std::string>;

// The filled cache, or one fetch of "<base>/tokens?tags=verified" that fills it.
std::expected<std::shared_ptr<const TokenMap>, SwapError> get_or_fetch_jupiter_tokens(
    std::string_view base_url = kDefaultTokenListBase, const HttpOptions& http = {});
// Starts a background fetch when the cache is empty; its failure is ignored.
void prefetch_jupiter_tokens(std::string_view base_url = kDefaultTokenListBase);
// The cache, or null when it is not filled yet (never fetches).
std::shared_ptr<const TokenMap> cached_jupiter_tokens();

// "sol" (any case) -> wrapped SOL; a mint-shaped text as it stands; else the
// well-known table, then the verified list.
std::expected<std::string, SwapError> resolve_token(std::string_view input,
                                                    std::string_view token_list_base = kDefaultTokenListBase);
std::vector<TokenSearchResult> search_tokens(std::string_view query, std::size_t limit);
// 32 to 44 bytes, all in the base58 alphabet.
bool is_mint_address(std::string_view text);
// Decimals of the common mints, 9 for anything else.
std::uint8_t decimals_for_mint(std::string_view mint);
// Decimals of the common mints, none for anything else (where a guess would misstate an amount).
std::optional<std::uint8_t> listed_mint_decimals(std::string_view mint);

// Empties the process-wide cache. Tests only.
void reset_jupiter_token_cache_for_testing();

}  // namespace vorn_wallet::swap
