/*
 * Resolves user token input to mint addresses and ranks search suggestions, backed by a
 * process-wide cache of the verified token list. get_or_fetch_jupiter_tokens fills the cache once
 * with an upper-cased symbol map, shared read-only through shared_ptr so holders keep their
 * snapshot even after a reset. prefetch_jupiter_tokens runs the same fetch on a detached thread.
 * resolve_token may block on that fetch, while search_tokens only reads whatever is already
 * cached.
 */
#include "wallet/token_list.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "codec/bytes.hpp"
#include "json/binding.hpp"
#include "wallet/rpc_text.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_wallet::swap {
namespace {

std::mutex g_cache_mutex;                 // guards g_cache
std::shared_ptr<const TokenMap> g_cache;  // protected by g_cache_mutex

struct JupiterToken {
  std::string address;
  std::string symbol;
};

constexpr auto describe(std::type_identity<JupiterToken>) {
  return vorn_json::make_desc("JupiterToken", vorn_json::key("address", &JupiterToken::address),
                              vorn_json::key("symbol", &JupiterToken::symbol));
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

std::shared_ptr<const TokenMap> cached_jupiter_tokens() {
  std::lock_guard lock(g_cache_mutex);
  return g_cache;
}

void reset_jupiter_token_cache_for_testing() {
  std::lock_guard lock(g_cache_mutex);
  g_cache.reset();
}

std::expected<std::shared_ptr<const TokenMap>, SwapError> get_or_fetch_jupiter_tokens(std::string_view base_url,
                                                                                      const HttpOptions& http) {
  // A filled cache is returned without a request. Failures are never cached, so a later call
  // fetches again.
  if (auto cached = cached_jupiter_tokens()) return cached;

  HttpRequest request;
  request.url = std::string(base_url) + "/tokens?tags=verified";
  auto reply = http_send(request, http);
  if (!reply) return std::unexpected(SwapError::http("Jupiter token list fetch failed: " + reply.error().message));

  auto tokens = vorn_json::from_text(reply->body, [](vorn_json::In in) {
    return vorn_json::Reader<std::vector<JupiterToken>>::read(in);
  });
  if (!tokens) {
    return std::unexpected(SwapError::http("Jupiter token list parse failed: " + tokens.error().to_string()));
  }

  auto map = std::make_shared<TokenMap>();
  map->reserve(tokens->size());
  // Keys are upper-cased with Unicode rules so that lookups ignore case; try_emplace keeps the
  // first address of a repeated symbol.
  for (auto& t : *tokens) map->try_emplace(to_upper_unicode(t.symbol), std::move(t.address));

  std::lock_guard lock(g_cache_mutex);
  // Two concurrent fetches may both finish; only the first stores its map, and both callers get
  // the stored one.
  if (!g_cache) g_cache = std::move(map);
  return g_cache;
}

void prefetch_jupiter_tokens(std::string_view base_url) {
  if (cached_jupiter_tokens()) return;
  try {
    // The URL is copied into the lambda because the caller's string_view may not outlive the
    // detached thread.
    std::thread([base = std::string(base_url)] { (void)get_or_fetch_jupiter_tokens(base); }).detach();
  } catch (const std::system_error&) {
    // No thread: the next lookup fetches on demand.
  }
}

bool is_mint_address(std::string_view text) {
  // Only length and alphabet are checked and the text is not decoded, so a mint-shaped symbol is
  // treated as an address.
  if (text.size() < 32 || text.size() > 44) return false;
  return std::all_of(text.begin(), text.end(), vorn_codec::is_base58_char);
}

std::optional<std::uint8_t> listed_mint_decimals(std::string_view mint) {
  struct Row {
    std::string_view mint;
    std::uint8_t decimals;
  };
  static constexpr Row rows[] = {
      {"So11111111111111111111111111111111111111112", 9}, {"JUPyiwrYJFskUPiHa7hkeR8VUtAeFoSYbKedZNsDvCN", 6},
      {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", 6}, {"Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB", 6},
      {"DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263", 5}, {"EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm", 6},
      {"4k3Dyjzvzp8eMZWUXbBCjEvwSkkk59S5iCNLY3QrkX6R", 6}, {"7vfCXTUXx5WJV5JADk17DUJ4ksgau7utNKj4b963voxs", 8},
  };
  for (const auto& r : rows) {
    if (r.mint == mint) return r.decimals;
  }
  return std::nullopt;
}

std::uint8_t decimals_for_mint(std::string_view mint) { return listed_mint_decimals(mint).value_or(9); }

std::expected<std::string, SwapError> resolve_token(std::string_view input, std::string_view token_list_base) {
  if (input.size() == 3) {
    std::string lower(input);
    // Lower-casing is ASCII only; any spelling of sol with three letters maps to wrapped SOL
    // before the mint check.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "sol") return std::string(kWrappedSolMint);
  }
  if (is_mint_address(input)) return std::string(input);

  const std::string upper = to_upper_unicode(input);
  std::vector<std::string_view> hits;
  for (const auto& row : vorn_wallet::well_known_tokens()) {
    if (to_upper_unicode(row.symbol) == upper) hits.push_back(row.mint);
  }
  if (hits.size() == 1) return std::string(hits.front());
  // Two well-known rows with the same upper-cased symbol make the input ambiguous rather than
  // picking one.
  if (hits.size() > 1) return std::unexpected(SwapError::ambiguous(std::string(input)));

  // Reached only when the table has no match; this may block on the network while the cache is
  // empty.
  auto map = get_or_fetch_jupiter_tokens(token_list_base);
  if (!map) return std::unexpected(std::move(map.error()));
  if (auto it = (*map)->find(upper); it != (*map)->end()) return it->second;
  return std::unexpected(SwapError::unknown_token(std::string(input)));
}

std::vector<TokenSearchResult> search_tokens(std::string_view query, std::size_t limit) {
  std::vector<TokenSearchResult> out;
  if (query.empty()) return out;
  const std::string q = to_upper_unicode(query);
  std::set<std::string, std::less<>> taken;

  // The query must be part of "SOL" or "SOLANA", not the reverse: "OLA" matches, "SOLX" does not.
  if (contains("SOL", q) || contains("SOLANA", q)) {
    taken.emplace(kWrappedSolMint);
    out.push_back({std::string(kWrappedSolMint), "SOL", "Solana", true});
  }
  for (const auto& row : vorn_wallet::well_known_tokens()) {
    if (contains(to_upper_unicode(row.symbol), q) || contains(to_upper_unicode(row.name), q)) {
      if (taken.emplace(row.mint).second) {
        out.push_back({std::string(row.mint), std::string(row.symbol), std::string(row.name), true});
      }
    }
    // The table is in a deliberate order: a full list from it is returned as collected.
    if (out.size() >= limit) return out;
  }
  // Matches from the verified list come only from the cache and arrive in the map's unspecified
  // order, so which of them fill the limit can vary; their name stays empty.
  if (auto map = cached_jupiter_tokens()) {
    for (const auto& [symbol, mint] : *map) {
      if (contains(symbol, q) && taken.emplace(mint).second) out.push_back({mint, symbol, "", true});
      if (out.size() >= limit) break;
    }
  }
  // Symbols that start with the query come first, then shorter symbols, and the stable sort keeps
  // collection order on ties. For the query "BO", "BOX" precedes "ABOX", and "BOX" precedes
  // "BOXES".
  std::stable_sort(out.begin(), out.end(), [&](const TokenSearchResult& a, const TokenSearchResult& b) {
    const bool a_prefix = to_upper_unicode(a.symbol).starts_with(q);
    const bool b_prefix = to_upper_unicode(b.symbol).starts_with(q);
    if (a_prefix != b_prefix) return a_prefix;
    return a.symbol.size() < b.symbol.size();
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace vorn_wallet::swap
