/*
 * Reads what a wallet holds from the chain, and decides from that reading whether the answer to
 * its deletion question is refused. A reading that failed lets the wallet go only with its name
 * typed. An empty wallet always goes. A wallet that holds anything goes only when the question
 * showed exactly those holdings and the name was typed.
 */
#include "daemon/wallet_deletion.hpp"

#include "proto/amount_text.hpp"

namespace dadur {

boost::asio::awaitable<HoldingsReading> read_holdings(const vorn_service::Operations& ops,
                                                      const vorn_wallet::Wallet& wallet) {
  auto lamports = co_await ops.get_sol_balance(wallet);
  // The first failing read ends it, and its error text becomes the reason.
  if (!lamports) co_return std::unexpected(lamports.error().to_string());
  auto tokens = co_await ops.get_token_balances(wallet.id);
  if (!tokens) co_return std::unexpected(tokens.error().to_string());
  WalletHoldings held{*lamports, {}};
  // An empty token account holds nothing its seed could still reach.
  for (const auto& t : *tokens)
    if (t.amount > 0) held.tokens[t.mint] = t.amount_ui;
  co_return held;
}

namespace {

std::string holdings_text(const WalletHoldings& h) {
  std::string text = zere_zover::sol_amount_text(h.lamports) + " SOL";
  if (!h.tokens.empty())
    text += " and " + std::to_string(h.tokens.size()) + (h.tokens.size() == 1 ? " token" : " tokens");
  return text;
}

}  // namespace

std::optional<std::string> deletion_refusal(std::string_view name, const HoldingsReading& now,
                                            const zere_zover::DaemonAction::WalletDelete& asked) {
  const std::string quoted = "'" + std::string(name) + "'";
  // The typed name must equal the stored name byte for byte; no typed name at all counts as not
  // typed.
  const bool name_typed = asked.typed_name && *asked.typed_name == name;
  if (!now) {
    if (name_typed) return std::nullopt;
    return "Not deleted: what wallet " + quoted + " holds could not be read (" + now.error() +
           "); deleting it needs its name typed";
  }
  if (now->empty()) return std::nullopt;
  std::optional<WalletHoldings> shown;
  // With no lamports shown, `shown` stays empty and never equals a reading. Tokens left out of the
  // question count as none, so a wallet with one token and no token list shown is refused.
  if (asked.shown_lamports) shown = WalletHoldings{*asked.shown_lamports, asked.shown_tokens.value_or(decltype(WalletHoldings::tokens){})};
  if (shown != *now)
    return "Not deleted: wallet " + quoted + " holds " + holdings_text(*now) + ", which its question did not show";
  if (!name_typed) return "Not deleted: wallet " + quoted + " holds " + holdings_text(*now) + "; deleting it needs its name typed";
  return std::nullopt;
}

}  // namespace dadur
