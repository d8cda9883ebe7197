#include "wallet/price.hpp"

#include <optional>

#include "json/read.hpp"

namespace vorn_wallet {
namespace {

using vorn_json::Error;
using vorn_json::In;

std::expected<double, Error> read_solana_price(In in) {
  static constexpr vorn_json::Field fields[] = {{"usd"}};
  static constexpr vorn_json::StructSpec shape{"struct SolanaPrice", fields};
  double usd = 0;
  auto r = vorn_json::read_struct(in, shape, [&](std::size_t, In v) -> std::expected<void, Error> {
    auto f = vorn_json::read_f64(v);
    if (!f) return std::unexpected(std::move(f.error()));
    usd = *f;
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return usd;
}

std::expected<std::optional<double>, Error> read_coingecko_response(In in) {
  static constexpr vorn_json::Field fields[] = {{"solana", false}};
  static constexpr vorn_json::StructSpec shape{"struct CoinGeckoResponse", fields};
  std::optional<double> price;
  auto r = vorn_json::read_struct(in, shape, [&](std::size_t, In v) -> std::expected<void, Error> {
    auto p = vorn_json::read_optional(v, read_solana_price);
    if (!p) return std::unexpected(std::move(p.error()));
    price = *p;
    return {};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return price;
}

}  // namespace

std::expected<double, WalletError> fetch_sol_usd_price(std::string_view base_url, const HttpOptions& http) {
  HttpRequest request;
  request.url = std::string(base_url) + "/api/v3/simple/price?ids=solana&vs_currencies=usd";
  request.headers.push_back({"Accept", "application/json"});
  auto reply = http_send(request, http);
  if (!reply) {
    const std::string prefix = reply.error().kind == HttpFailure::TooLarge ? "Price parse failed: " : "Price fetch failed: ";
    return std::unexpected(WalletError::rpc(prefix + reply.error().message));
  }
  auto parsed = vorn_json::from_text(reply->body, read_coingecko_response);
  if (!parsed) return std::unexpected(WalletError::rpc("Price parse failed: " + parsed.error().to_string()));
  if (!*parsed) return std::unexpected(WalletError::rpc("No SOL price in response"));
  return **parsed;
}

}  // namespace vorn_wallet
