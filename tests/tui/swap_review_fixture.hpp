// A swap form with a quote on review (0.1 SOL to USDC via Raydium), for the
// dialog renders and their benchmark.
#pragma once

#include "tui/wallets/wallet_money_state.hpp"

namespace vorn_test {

inline void fill_swap_review(vorn::tui::SwapForm& swap) {
  swap.from_tokens = {{"SOL", "So11111111111111111111111111111111111111112", "1.5 SOL"}};
  swap.to_tokens = {{"USDC", "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"}, {"Custom...", ""}};
  vorn_wallet::swap::SwapQuote q;
  q.input_mint = "So11111111111111111111111111111111111111112";
  q.output_mint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
  q.out_amount = 14'230'000;
  q.min_out_amount = 14'158'850;
  q.price_impact_pct = "0.12";
  q.route = "Raydium CLMM";
  q.platform = "raydium";
  q.output_decimals = 6;
  swap.quote = q;
  swap.output_decimals = 6;
}

}  // namespace vorn_test
