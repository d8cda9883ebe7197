/*
 * Reads the SOL price in US dollars from a CoinGecko simple-price endpoint. fetch_sol_usd_price
 * builds the GET and sends it with http_send. It hands the reply body to a JSON binding that maps
 * it into CoinGeckoResponse. read_coingecko_response turns a missing solana entry into an empty
 * optional, so a reply that lacks the price is told apart from a malformed one.
 */
#include "wallet/price.hpp"

#include <optional>

#include "json/binding.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::key;

struct SolanaPrice {
  double usd = 0;
};

constexpr auto describe(std::type_identity<SolanaPrice>) {
  return vorn_json::make_desc("SolanaPrice", key("usd", &SolanaPrice::usd));
}

struct CoinGeckoResponse {
  std::optional<SolanaPrice> solana;
};

constexpr auto describe(std::type_identity<CoinGeckoResponse>) {
  // Only solana is marked optional; the usd key inside it is given no presence option.
  return vorn_json::make_desc("CoinGeckoResponse",
                              key("solana", &CoinGeckoResponse::solana, vorn_json::Presence::Optional));
}

std::expected<std::optional<double>, Error> read_coingecko_response(In in) {
  auto r = vorn_json::Reader<CoinGeckoResponse>::read(in);
  if (!r) return std::unexpected(std::move(r.error()));
  // A reply with no solana entry is a successful read with no price, which the caller reports as
  // its own error.
  if (!r->solana) return std::nullopt;
  return r->solana->usd;
}

}  // namespace

std::expected<double, WalletError> fetch_sol_usd_price(std::string_view base_url, const HttpOptions& http) {
  HttpRequest request;
  request.url = std::string(base_url) + "/api/v3/simple/price?ids=solana&vs_currencies=usd";
  request.headers.push_back({"Accept", "application/json"});
  auto reply = http_send(request, http);
  if (!reply) {
    // A body over the size cap is worded as a parse failure; every other transport failure is
    // worded as a fetch failure.
    const std::string prefix = reply.error().kind == HttpFailure::TooLarge ? "Price parse failed: " : "Price fetch failed: ";
    return std::unexpected(WalletError::rpc(prefix + reply.error().message));
  }
  auto parsed = vorn_json::from_text(reply->body, read_coingecko_response);
  if (!parsed) return std::unexpected(WalletError::rpc("Price parse failed: " + parsed.error().to_string()));
  if (!*parsed) return std::unexpected(WalletError::rpc("No SOL price in response"));
  // The outer layer is the parse result and the inner one the optional price, hence the double
  // dereference.
  return **parsed;
}

}  // namespace vorn_wallet
