/*
 * Talks to the Raydium transaction API. quote sends a GET with the slippage turned from basis
 * points into a percent string, and reads the output amounts from a success envelope.
 * swap_transaction posts the same mints, amount and slippage with the wallet's key and decodes the
 * base64 transaction in the reply. quote builds raw_quote itself from its request parameters, and
 * swap_transaction reads the slippage back from there.
 */
#include "wallet/swap_raydium.hpp"

#include <cstdio>

#include "json/binding.hpp"
#include "json/write.hpp"
#include "wallet/rpc_text.hpp"
#include "wallet/swap_jupiter.hpp"
#include "wallet/token_list.hpp"

namespace vorn_wallet::swap {
namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::key;
using vorn_json::Presence;

// All three values come as strings: the two amounts are parsed to integers in quote, and
// priceImpact is kept as text.
struct QuoteData {
  std::string output_amount;
  std::string min_output_amount;
  std::string price_impact;
};

constexpr auto describe(std::type_identity<QuoteData>) {
  return vorn_json::make_desc("RaydiumQuoteData", key("outputAmount", &QuoteData::output_amount),
                              key("minOutputAmount", &QuoteData::min_output_amount),
                              key("priceImpact", &QuoteData::price_impact));
}

struct SwapData {
  std::string transaction;
};

constexpr auto describe(std::type_identity<SwapData>) {
  return vorn_json::make_desc("RaydiumSwapData", key("transaction", &SwapData::transaction));
}

// The envelope of both calls: success flag, optional data, optional message.
template <class Data>
struct Envelope {
  // success must be present in the reply; data and msg may be absent, which leaves them empty.
  bool success = false;
  std::optional<Data> data;
  std::optional<std::string> msg;
};

template <class Data>
std::expected<Envelope<Data>, Error> read_envelope(In in, std::string_view expecting) {
  using T = Envelope<Data>;
  // The description is built once and left unnamed; the expecting text names the record in read
  // errors instead.
  static constexpr auto fields =
      vorn_json::make_desc("", key("success", &T::success), key("data", &T::data, Presence::Defaulted),
                           key("msg", &T::msg, Presence::Defaulted));
  return vorn_json::read_record<T>(in, fields, expecting);
}

}  // namespace

std::string bps_to_percent(std::uint16_t bps) {
  char buf[32];
  // Divides by 100 and prints two decimals, so 125 bps becomes "1.25" and 5 bps becomes "0.05".
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bps) / 100.0);
  return buf;
}

std::expected<SwapQuote, SwapError> RaydiumClient::quote(std::string_view input_mint, std::string_view output_mint,
                                                         std::uint64_t amount, std::uint16_t slippage_bps) const {
  const std::string slippage = bps_to_percent(slippage_bps);
  HttpRequest request;
  request.url = base_ + "/compute/swap-base-in?inputMint=" + std::string(input_mint) + "&outputMint=" +
                std::string(output_mint) + "&amount=" + std::to_string(amount) + "&slippage=" + slippage;
  // When set, the key goes as a bearer token; the base URL is the same with or without a key.
  if (api_key_) request.headers.push_back({"Authorization", "Bearer " + *api_key_});
  auto reply = http_send(request, http_);
  if (!reply) {
    const bool too_large = reply.error().kind == HttpFailure::TooLarge;
    return std::unexpected(SwapError::http((too_large ? "Raydium quote parse failed: " : "Raydium quote request failed: ") +
                                           reply.error().message));
  }
  auto env = vorn_json::from_text(reply->body, [](In in) {
    return read_envelope<QuoteData>(in, "struct RaydiumQuoteResponse");
  });
  if (!env) return std::unexpected(SwapError::http("Raydium quote parse failed: " + env.error().to_string()));
  // A reply marked unsuccessful is reported as no route, whatever its msg says; only the swap call
  // reports msg.
  if (!env->success) return std::unexpected(SwapError::no_route());
  if (!env->data) return std::unexpected(SwapError::http("Raydium quote response missing data"));

  const auto out_amount = parse_u64_decimal(env->data->output_amount);
  if (!out_amount) return std::unexpected(SwapError::http("Invalid outputAmount in Raydium response"));
  const auto min_out = parse_u64_decimal(env->data->min_output_amount);
  if (!min_out) return std::unexpected(SwapError::http("Invalid minOutputAmount in Raydium response"));

  SwapQuote q;
  q.input_mint = std::string(input_mint);
  q.output_mint = std::string(output_mint);
  // The input amount is the one asked for, not read from the reply, and the mints are the caller's
  // own strings.
  q.in_amount = amount;
  q.out_amount = *out_amount;
  q.min_out_amount = *min_out;
  q.price_impact_pct = env->data->price_impact;
  // The route text is fixed, and no platform fee is recorded.
  q.route = "Raydium AMM";
  q.platform = "raydium";
  q.platform_fee_bps = 0;
  q.input_decimals = decimals_for_mint(input_mint);
  q.output_decimals = decimals_for_mint(output_mint);
  // raw_quote holds the request parameters, not anything from the reply. Slippage is stored as the
  // same percent string the query used, so swap_transaction can reuse it.
  q.raw_quote = vorn_json::Value::object();
  q.raw_quote.set("inputMint", std::string(input_mint));
  q.raw_quote.set("outputMint", std::string(output_mint));
  q.raw_quote.set("amount", std::to_string(amount));
  q.raw_quote.set("slippage", slippage);
  return q;
}

std::expected<VersionedTransaction, SwapError> RaydiumClient::swap_transaction(const SwapQuote& quote,
                                                                               const Pubkey& user) const {
  // Falls back to "0.5" when raw_quote has no slippage string.
  std::string slippage = "0.5";
  if (const auto* s = quote.raw_quote.find("slippage"); s && s->is_string()) slippage = s->as_string();

  // The body carries the quote's inputs only, not its out_amount or min_out_amount.
  vorn_json::Value body = vorn_json::Value::object();
  body.set("inputMint", quote.input_mint);
  body.set("outputMint", quote.output_mint);
  body.set("amount", std::to_string(quote.in_amount));
  body.set("slippage", slippage);
  body.set("wallet", user.to_base58());

  HttpRequest request;
  request.method = "POST";
  request.url = base_ + "/transaction/swap-base-in";
  request.headers.push_back({"Content-Type", "application/json"});
  if (api_key_) request.headers.push_back({"Authorization", "Bearer " + *api_key_});
  request.body = vorn_json::to_compact(body);
  auto reply = http_send(request, http_);
  if (!reply) {
    const bool too_large = reply.error().kind == HttpFailure::TooLarge;
    return std::unexpected(SwapError::http((too_large ? "Raydium swap parse failed: " : "Raydium swap request failed: ") +
                                           reply.error().message));
  }
  auto env = vorn_json::from_text(reply->body, [](In in) {
    return read_envelope<SwapData>(in, "struct RaydiumSwapResponse");
  });
  if (!env) return std::unexpected(SwapError::http("Raydium swap parse failed: " + env.error().to_string()));
  if (!env->success) {
    // A failed swap call becomes an http error naming msg, or "unknown error" when the reply gives
    // none.
    return std::unexpected(SwapError::http("Raydium swap transaction failed: " + env->msg.value_or("unknown error")));
  }
  if (!env->data) return std::unexpected(SwapError::http("Raydium swap response missing data"));
  return decode_swap_transaction(env->data->transaction);
}

}  // namespace vorn_wallet::swap
