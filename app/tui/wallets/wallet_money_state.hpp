// State of the Wallets tab's money dialogs that the shared wallet state does not
// carry: the swap form with its quote, and the wallets whose transaction is under
// way (a confirmation for such a wallet is ignored until its result arrives).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"
#include "config/solana.hpp"
#include "term/text_input.hpp"
#include "tui/status_line.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/swap_types.hpp"
#include "wallet/token_list.hpp"

namespace vorn::tui {

struct SwapFromChoice {
  std::string symbol;
  std::string mint;
  std::string balance;  // display text
};

struct SwapToChoice {
  std::string symbol;
  std::string mint;  // empty: the "Custom..." row, whose mint is typed
};

// A swap quote being fetched off the UI task: which ask it is, what it still
// waits for and until when. A result for an older ask is dropped.
struct SwapAsk {
  std::uint64_t ticket = 0;
  bool reading_holdings = false;  // the wallet's token accounts first, then the quote
  std::uint64_t work = 0;         // its TabShell::begin_work ticket
  std::chrono::steady_clock::time_point until;
};

struct SwapForm {
  std::uint8_t focus = 0;  // 0 input token, 1 output token, 2 amount, 3 aggregator
  std::vector<SwapFromChoice> from_tokens;
  std::size_t from_index = 0;
  std::vector<SwapToChoice> to_tokens;
  std::size_t to_index = 0;
  bool search_mode = false;  // the output token is typed instead of chosen
  vorn_term::TextInput output_text;
  std::string input_symbol;
  vorn_term::TextInput amount;
  std::vector<vorn_wallet::swap::TokenSearchResult> suggestions;
  bool show_suggestions = false;
  std::size_t selected_suggestion = 0;
  bool prefer_raydium = true;
  std::optional<vorn_wallet::swap::SwapQuote> quote;
  // Decimals of the quote's output mint; none when neither the wallet, the common
  // mints nor the chain told them, and the review then shows raw units.
  std::optional<std::uint8_t> output_decimals;
  std::optional<std::string> error;  // the swap dialogs' own error line
  StatusLine status;                 // what the swap dialogs say besides an error
  std::optional<SwapAsk> asking;     // a quote under way
  std::optional<vorn_codec::Uuid> wallet;  // the wallet the form was opened for, which the swap spends from
  vorn_wallet::SecretString password;      // SwapPassword: the unlock typed
};

// The aggregators a quote is asked from: Jupiter and Raydium at their public
// endpoints with the configured API keys, each call bounded so the two stay
// inside the quote deadline.
vorn_wallet::swap::SwapDispatcher configured_aggregators(const vorn_config::SolanaConfig& solana);

struct MoneyState {
  SwapForm swap;
  std::uint64_t swap_asks = 0;  // tickets handed out to quote asks, never reused
  // Where quotes come from (an interface run against other aggregators names its own).
  std::function<vorn_wallet::swap::SwapDispatcher(const vorn_config::SolanaConfig&)> aggregators =
      configured_aggregators;
  // Wallet id -> transactions of it still under way (closing runs several at once).
  std::map<vorn_codec::Uuid, std::size_t> in_flight;

  bool busy(const vorn_codec::Uuid& id) const { return in_flight.contains(id); }
  void begin(const vorn_codec::Uuid& id, std::size_t jobs = 1) { in_flight[id] += jobs; }
  void finish(const vorn_codec::Uuid& id) {
    auto it = in_flight.find(id);
    if (it == in_flight.end()) return;
    if (--it->second == 0) in_flight.erase(it);
  }
};

}  // namespace vorn::tui
