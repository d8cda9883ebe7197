/*
 * Sends swap requests to the Jupiter or Raydium client it holds. A quote tries the two platforms
 * in an order set by the preference and returns the first success; if both fail, it joins both
 * failures into one error. The transaction for a quote is fetched from the platform named in the
 * quote's platform field, which each client fills in when it quotes.
 */
#include "wallet/swap_dispatcher.hpp"

namespace vorn_wallet::swap {

std::expected<SwapQuote, SwapError> SwapDispatcher::quote_on(SwapPlatform p, std::string_view input_mint,
                                                             std::string_view output_mint, std::uint64_t amount,
                                                             std::uint16_t slippage_bps) const {
  return p == SwapPlatform::Jupiter ? jupiter_.quote(input_mint, output_mint, amount, slippage_bps)
                                    : raydium_.quote(input_mint, output_mint, amount, slippage_bps);
}

std::expected<SwapQuote, SwapError> SwapDispatcher::quote(std::optional<SwapPlatform> preferred,
                                                          std::string_view input_mint, std::string_view output_mint,
                                                          std::uint64_t amount, std::uint16_t slippage_bps) const {
  // Only an explicit Jupiter preference puts Jupiter first. No preference and a Raydium preference
  // both give Raydium, then Jupiter.
  const bool jupiter_first = preferred == SwapPlatform::Jupiter;
  const SwapPlatform order[2] = {jupiter_first ? SwapPlatform::Jupiter : SwapPlatform::Raydium,
                                 jupiter_first ? SwapPlatform::Raydium : SwapPlatform::Jupiter};
  std::string records;
  for (SwapPlatform p : order) {
    auto q = quote_on(p, input_mint, output_mint, amount, slippage_bps);
    if (q) return q;
    if (!records.empty()) records += "; ";
    // Each failure is recorded as the platform's text and its error, joined by "; " in the order
    // tried.
    records += std::string(platform_text(p)) + ": " + q.error().to_string();
  }
  return std::unexpected(SwapError::all_failed(std::move(records)));
}

std::expected<VersionedTransaction, SwapError> SwapDispatcher::swap_transaction(const SwapQuote& quote,
                                                                                const Pubkey& user) const {
  if (quote.platform == "jupiter") return jupiter_.swap_transaction(quote, user);
  if (quote.platform == "raydium") return raydium_.swap_transaction(quote, user);
  // Any other name, even one differing only in case, is refused as not configured, and the error
  // carries that name.
  return std::unexpected(SwapError::not_configured(quote.platform));
}

}  // namespace vorn_wallet::swap
