// Types shared by the swap clients and their callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vorn_wallet::swap {

enum class SwapPlatform { Jupiter, Raydium };

std::string_view platform_text(SwapPlatform p);  // "Jupiter", "Raydium"

// One platform's offer for one exchange. Amounts are raw token units.
struct SwapQuote {
  std::string input_mint;
  std::string output_mint;
  std::uint64_t in_amount = 0;
  std::uint64_t out_amount = 0;
  std::uint64_t min_out_amount = 0;
  std::string price_impact_pct;
  std::string route;
  std::string platform;  // "jupiter" or "raydium"
  std::uint16_t platform_fee_bps = 0;
  std::uint8_t input_decimals = 9;
  std::uint8_t output_decimals = 9;
  vorn_json::Value raw_quote;  // the platform's quote, kept for the swap call
};

struct SwapError {
  enum class Kind {
    HttpRequest,             // "HTTP request failed: {text}"
    NoRoute,                 // "no route found for this token pair"
    QuoteExpired,            // "quote has expired"
    DeserializeTransaction,  // "failed to deserialize transaction: {text}"
    Signing,                 // "signing failed: {text}"
    SlippageExceeded,        // "slippage exceeded"
    PlatformNotConfigured,   // "platform not configured: {text}"
    AllPlatformsFailed,      // "all platforms failed: {text}"
    AmbiguousSymbol,         // "ambiguous symbol '{text}': multiple tokens match"
    UnknownToken,            // "unknown symbol or mint: {text}"
  };

  Kind kind = Kind::HttpRequest;
  std::string text;  // empty for the kinds that carry nothing

  static SwapError http(std::string t) { return {Kind::HttpRequest, std::move(t)}; }
  static SwapError no_route() { return {Kind::NoRoute, {}}; }
  static SwapError deserialize(std::string t) { return {Kind::DeserializeTransaction, std::move(t)}; }
  static SwapError not_configured(std::string t) { return {Kind::PlatformNotConfigured, std::move(t)}; }
  static SwapError all_failed(std::string t) { return {Kind::AllPlatformsFailed, std::move(t)}; }
  static SwapError ambiguous(std::string t) { return {Kind::AmbiguousSymbol, std::move(t)}; }
  static SwapError unknown_token(std::string t) { return {Kind::UnknownToken, std::move(t)}; }

  std::string to_string() const;
  friend bool operator==(const SwapError&, const SwapError&) = default;
};

}  // namespace vorn_wallet::swap
