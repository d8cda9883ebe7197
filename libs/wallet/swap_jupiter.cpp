/*
 * Talks to the Jupiter swap API over HTTP. quote sends a GET with the mints, amount and slippage,
 * binds the JSON reply into a SwapQuote, and keeps the parsed reply itself as raw_quote.
 * swap_transaction posts that raw quote back with the user's key and decodes the base64
 * transaction returned. Both calls pick the keyed or keyless base URL and add the key header only
 * when a key is set.
 */
#include "wallet/swap_jupiter.hpp"

#include <vector>

#include "codec/bytes.hpp"
#include "json/binding.hpp"
#include "json/write.hpp"
#include "wallet/rpc_text.hpp"
#include "wallet/token_list.hpp"

namespace vorn_wallet::swap {
namespace {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::key;
using vorn_json::Presence;

struct SwapInfo {
  std::string amm_key;
  std::optional<std::string> label;
  // Read for their type only.
  std::string input_mint;
  std::string output_mint;
  std::string in_amount;
  std::string out_amount;
  std::string fee_amount;
  std::string fee_mint;
};

// Binds the reply's camelCase keys to the fields. label, feeAmount and feeMint may be absent; any
// other missing key fails the whole quote read.
constexpr auto describe(std::type_identity<SwapInfo>) {
  using T = SwapInfo;
  constexpr auto opt = Presence::Optional;
  return vorn_json::make_desc("JupiterSwapInfo", key("ammKey", &T::amm_key), key("label", &T::label, opt),
                              key("inputMint", &T::input_mint), key("outputMint", &T::output_mint),
                              key("inAmount", &T::in_amount), key("outAmount", &T::out_amount),
                              key("feeAmount", &T::fee_amount, opt), key("feeMint", &T::fee_mint, opt));
}

// One hop of the route: percent is left at 0 when the reply omits it.
struct RoutePlanStep {
  SwapInfo info;
  std::uint8_t percent = 0;
};

constexpr auto describe(std::type_identity<RoutePlanStep>) {
  return vorn_json::make_desc("JupiterRoutePlan", key("swapInfo", &RoutePlanStep::info),
                              key("percent", &RoutePlanStep::percent, Presence::Defaulted));
}

// The amounts arrive as decimal strings and become integers only in quote, so a value that does
// not fit 64 bits is reported there by field name.
struct QuoteReply {
  std::string input_mint;
  std::string output_mint;
  std::string in_amount;
  std::string out_amount;
  std::string other_amount_threshold;
  std::string price_impact_pct;
  std::vector<RoutePlanStep> route_plan;
};

constexpr auto describe(std::type_identity<QuoteReply>) {
  using T = QuoteReply;
  return vorn_json::make_desc("JupiterQuoteResponse", key("inputMint", &T::input_mint),
                              key("outputMint", &T::output_mint), key("inAmount", &T::in_amount),
                              key("outAmount", &T::out_amount), key("otherAmountThreshold", &T::other_amount_threshold),
                              key("priceImpactPct", &T::price_impact_pct, Presence::Defaulted),
                              key("routePlan", &T::route_plan, Presence::Defaulted));
}

struct SwapReply {
  std::string swap_transaction;
};

constexpr auto describe(std::type_identity<SwapReply>) {
  return vorn_json::make_desc("JupiterSwapResponse", key("swapTransaction", &SwapReply::swap_transaction));
}

std::expected<QuoteReply, Error> read_quote_reply(In in) { return vorn_json::Reader<QuoteReply>::read(in); }

std::expected<std::string, Error> read_swap_response(In in) {
  auto r = vorn_json::Reader<SwapReply>::read(in);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->swap_transaction);
}

// Builds the route text shown with a quote: each hop's label, or a prefix of its AMM key when it
// has none, then its percent, joined by " -> ". Two hops, one labelled A at 60 and one unlabelled
// with key ABCDEFGHIJ at 40, give "A(60%) -> ABCDEFGH(40%)".
std::string label_of(const std::vector<RoutePlanStep>& plan) {
  if (plan.empty()) return "direct";
  std::string out;
  for (const auto& step : plan) {
    if (!out.empty()) out += " -> ";
    if (step.info.label) {
      out += *step.info.label;
    } else {
      // First 8 characters; keys are base58, but never cut inside a UTF-8 sequence.
      std::size_t n = 0, chars = 0;
      const std::string& key = step.info.amm_key;
      while (n < key.size() && chars < 8) {
        ++n;
        while (n < key.size() && (static_cast<unsigned char>(key[n]) & 0xC0) == 0x80) ++n;
        ++chars;
      }
      out += key.substr(0, n);
    }
    // to_string widens the uint8_t, so the percent is written as a number, not as a character.
    out += "(" + std::to_string(step.percent) + "%)";
  }
  return out;
}

}  // namespace

// Runs the full quote reader, so a reply missing any required quote key yields a read error
// instead of a label.
std::expected<std::string, Error> jupiter_route_label(const vorn_json::Value& quote_reply) {
  auto q = vorn_json::from_value(quote_reply, read_quote_reply);
  if (!q) return std::unexpected(std::move(q.error()));
  return label_of(q->route_plan);
}

// Both failures become the deserialize kind of SwapError: the base64 one with fixed text, the
// parse one with the parser's message appended.
std::expected<VersionedTransaction, SwapError> decode_swap_transaction(std::string_view base64_text) {
  auto bytes = vorn_codec::base64_decode(base64_text);
  if (!bytes) return std::unexpected(SwapError::deserialize("Base64 decode: invalid base64 text"));
  auto tx = parse_versioned_transaction(*bytes);
  if (!tx) return std::unexpected(SwapError::deserialize("Transaction decode: " + tx.error()));
  return std::move(*tx);
}

std::expected<SwapQuote, SwapError> JupiterClient::quote(std::string_view input_mint, std::string_view output_mint,
                                                         std::uint64_t amount, std::uint16_t slippage_bps) const {
  HttpRequest request;
  request.url = base() + "/quote?inputMint=" + std::string(input_mint) + "&outputMint=" +
                std::string(output_mint) + "&amount=" + std::to_string(amount) +
                "&slippageBps=" + std::to_string(slippage_bps);
  if (api_key_) request.headers.push_back({"x-api-key", *api_key_});
  auto reply = http_send(request, http_);
  if (!reply) {
    // A reply cut off for being too large is worded as a parse failure; any other transport
    // failure is worded as a request failure.
    const bool too_large = reply.error().kind == HttpFailure::TooLarge;
    return std::unexpected(SwapError::http((too_large ? "Jupiter quote parse failed: " : "Jupiter quote request failed: ") +
                                           reply.error().message));
  }
  // The body is parsed into a Value first and bound separately, so the untouched Value can be kept
  // as raw_quote for the swap call.
  auto value = vorn_json::parse(reply->body);
  if (!value) return std::unexpected(SwapError::http("Jupiter quote parse failed: " + value.error().to_string()));
  auto q = vorn_json::from_value(*value, read_quote_reply);
  if (!q) return std::unexpected(SwapError::http("Jupiter quote deserialize failed: " + q.error().to_string()));

  const auto in_amount = parse_u64_decimal(q->in_amount);
  if (!in_amount) return std::unexpected(SwapError::http("Invalid inAmount in Jupiter response"));
  const auto out_amount = parse_u64_decimal(q->out_amount);
  if (!out_amount) return std::unexpected(SwapError::http("Invalid outAmount in Jupiter response"));
  const auto threshold = parse_u64_decimal(q->other_amount_threshold);
  if (!threshold) return std::unexpected(SwapError::http("Invalid otherAmountThreshold in Jupiter response"));

  SwapQuote out;
  // Decimals are looked up before the mint strings are moved out of the reply below; after the
  // moves these lines would read moved-from strings.
  out.input_decimals = decimals_for_mint(q->input_mint);
  out.output_decimals = decimals_for_mint(q->output_mint);
  out.input_mint = std::move(q->input_mint);
  out.output_mint = std::move(q->output_mint);
  out.in_amount = *in_amount;
  out.out_amount = *out_amount;
  out.min_out_amount = *threshold;
  out.price_impact_pct = std::move(q->price_impact_pct);
  out.route = label_of(q->route_plan);
  out.platform = "jupiter";
  // Without a key the quote records the keyless fee of 20 basis points; with a key it records
  // none.
  out.platform_fee_bps = api_key_ ? 0 : kJupiterKeylessFeeBps;
  out.raw_quote = std::move(*value);
  return out;
}

std::expected<VersionedTransaction, SwapError> JupiterClient::swap_transaction(const SwapQuote& quote,
                                                                               const Pubkey& user) const {
  vorn_json::Value body = vorn_json::Value::object();
  // The raw_quote from quote is sent back whole as quoteResponse, with the user key in base58.
  body.set("quoteResponse", quote.raw_quote);
  body.set("userPublicKey", user.to_base58());

  HttpRequest request;
  request.method = "POST";
  request.url = base() + "/swap";
  request.headers.push_back({"Content-Type", "application/json"});
  if (api_key_) request.headers.push_back({"x-api-key", *api_key_});
  request.body = vorn_json::to_compact(body);
  auto reply = http_send(request, http_);
  if (!reply) {
    const bool too_large = reply.error().kind == HttpFailure::TooLarge;
    return std::unexpected(SwapError::http((too_large ? "Jupiter swap parse failed: " : "Jupiter swap request failed: ") +
                                           reply.error().message));
  }
  auto tx_text = vorn_json::from_text(reply->body, read_swap_response);
  if (!tx_text) return std::unexpected(SwapError::http("Jupiter swap parse failed: " + tx_text.error().to_string()));
  return decode_swap_transaction(*tx_text);
}

}  // namespace vorn_wallet::swap
