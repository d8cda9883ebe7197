/*
 * Turns swap platforms and errors into text. platform_text names a platform. SwapError::to_string
 * builds each kind's message, appending the error's text for the kinds that carry one.
 */
#include "wallet/swap_types.hpp"

namespace vorn_wallet::swap {

std::string_view platform_text(SwapPlatform p) {
  // Any value other than Jupiter gives "Raydium".
  return p == SwapPlatform::Jupiter ? "Jupiter" : "Raydium";
}

std::string SwapError::to_string() const {
  switch (kind) {
    case Kind::HttpRequest: return "HTTP request failed: " + text;
    case Kind::NoRoute: return "no route found for this token pair";
    case Kind::QuoteExpired: return "quote has expired";
    case Kind::DeserializeTransaction: return "failed to deserialize transaction: " + text;
    case Kind::Signing: return "signing failed: " + text;
    case Kind::SlippageExceeded: return "slippage exceeded";
    case Kind::PlatformNotConfigured: return "platform not configured: " + text;
    case Kind::AllPlatformsFailed: return "all platforms failed: " + text;
    case Kind::AmbiguousSymbol: return "ambiguous symbol '" + text + "': multiple tokens match";
    case Kind::UnknownToken: return "unknown symbol or mint: " + text;
  }
  // Reached only for a kind value outside the enumerators, which yields an empty string.
  return {};
}

}  // namespace vorn_wallet::swap
