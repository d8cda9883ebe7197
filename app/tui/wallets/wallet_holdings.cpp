/*
 * Builds, compares and renders what a wallet holds. holdings_of merges a balance read and a token
 * read into one reading, dropping tokens with a zero amount. same_holdings and delete_as_shown
 * both reduce tokens to a mint-to-balance-text map, so the daemon is told, and compared on, what
 * the question showed. The text helpers format a reading for display.
 */
#include "tui/wallets/wallet_holdings.hpp"

#include <map>
#include <utility>

#include "proto/amount_text.hpp"

namespace vorn::tui {

namespace {

// By mint, the balance text of each token held: what the daemon compares.
std::map<std::string, std::string> tokens_by_mint(const WalletHoldings& held) {
  std::map<std::string, std::string> by_mint;
  // A mint that appears twice keeps only its last balance text.
  for (const auto& t : held.tokens) by_mint[t.mint] = t.amount_ui;
  return by_mint;
}

}  // namespace

HoldingsReading holdings_of(std::expected<std::uint64_t, std::string> lamports,
                            std::expected<std::vector<vorn_wallet::TokenBalance>, std::string> tokens) {
  if (!lamports) return std::unexpected(std::move(lamports.error()));
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  WalletHoldings held{*lamports, {}};
  for (auto& t : *tokens)
    if (t.amount > 0) held.tokens.push_back(std::move(t));
  return held;
}

bool same_holdings(const HoldingsReading& a, const HoldingsReading& b) {
  // Two failed readings count as equal whatever their messages; a failure never equals a
  // successful reading.
  if (!a || !b) return !a && !b;
  return a->lamports == b->lamports && tokens_by_mint(*a) == tokens_by_mint(*b);
}

zere_zover::DaemonAction::WalletDelete delete_as_shown(std::string wallet_id, const HoldingsReading& shown,
                                                       std::optional<std::string> typed_name) {
  zere_zover::DaemonAction::WalletDelete asked{std::move(wallet_id)};
  // A failed reading sends no lamports and no tokens, only the id and any typed name.
  if (shown) {
    asked.shown_lamports = shown->lamports;
    asked.shown_tokens = tokens_by_mint(*shown);
  }
  asked.typed_name = std::move(typed_name);
  return asked;
}

std::string sol_held_text(const WalletHoldings& held) { return zere_zover::sol_amount_text(held.lamports) + " SOL"; }

std::string tokens_held_text(const WalletHoldings& held) {
  std::string text;
  for (const auto& t : held.tokens) {
    if (!text.empty()) text += ", ";
    // Each token is labelled by its symbol when it has one, otherwise by its shortened mint.
    text += t.amount_ui + " " + (t.symbol ? *t.symbol : vorn_wallet::short_mint(t));
  }
  return text;
}

}  // namespace vorn::tui
