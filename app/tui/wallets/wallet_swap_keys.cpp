// Swap dialogs: the form with token choices and search, the quote made off the
// UI task, its review, the password step and the swap sent to the daemon.
#include <array>

#include "config/text.hpp"
#include "core/landing.hpp"
#include "proto/daemon_records_read.hpp"
#include "proto/swap_cost.hpp"
#include "tui/reply_records.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/rpc.hpp"
#include "wallet/rpc_amounts.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_wallet::ProtectionLevel;
namespace sw = vorn_wallet::swap;
using zere_zover::DaemonAction;

// The same value is sent as the slippage both in the aggregator quote and in the daemon's
// WalletSwap request, so the swap that goes out uses the tolerance the reviewed quote was made
// with.
constexpr std::uint16_t kQuoteSlippageBps = 50;
// Lamports held back when Max fills a SOL amount. A balance of 1,000,000,000 leaves 995,000,000 to
// be formatted with 9 decimals, which is the ~0.005 in the error text.
constexpr std::uint64_t kSolFeeReserve = 5'000'000;
// Deadline stored in SwapAsk::until for a quote job. expire_swap_quote reports a timeout once the
// clock passes it.
constexpr auto kQuoteDeadline = std::chrono::seconds(25);
// Deadline for the daemon's holdings read, checked the same way but reported with the token-info
// message.
constexpr auto kHoldingsDeadline = std::chrono::seconds(10);

// A preset output choice. An empty mint marks the entry that switches the output field to typed
// search.
struct FixedOutput {
  std::string_view symbol;
  std::string_view mint;
};
// open_swap_dialog copies these in order into to_tokens, so this is the order that Left/Right
// cycles through. The last entry's empty mint is what Enter on the output field recognises as
// Custom.
constexpr std::array<FixedOutput, 9> kOutputChoices = {{
    {"USDC", "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"},
    {"SOL", "So11111111111111111111111111111111111111112"},
    {"USDT", "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB"},
    {"BONK", "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263"},
    {"WIF", "EKpQGSJtjMFqKZ9KQanSqYXRcF8fBopzLHYxdM65zcjm"},
    {"JUP", "JUPyiwrYJFskUPiHa7hkeR8VUtAeFoSYbKedZNsDvCN"},
    {"mSOL", "mSoLzYCxHdYgdzU16g5QSh3i5K3z3KZK7ytfqcJm7So"},
    {"RAY", "4k3Dyjzvzp8eMZWUXbBCjEvwSkkk59S5iCNLY3QrkX6R"},
    {"Custom...", ""},
}};

// The token's symbol when it has one, otherwise the shortened mint from short_mint.
std::string label_of(const vorn_wallet::TokenBalance& t) { return t.symbol ? *t.symbol : vorn_wallet::short_mint(t); }

// Linear search of the shell's cached token list for this wallet. It returns null when the wallet
// has no cached list yet or the mint is not in it, and callers here read the pointer at once
// rather than keep it.
const vorn_wallet::TokenBalance* holding(const TabShell& shell, const vorn_codec::Uuid& id, std::string_view mint) {
  auto list = shell.token_lists().find(id);
  if (list == shell.token_lists().end()) return nullptr;
  for (const auto& t : list->second) {
    if (t.mint == mint) return &t;
  }
  return nullptr;
}

// Caps connect and total time at 5 s each. It is used for the chain's decimals lookup inside the
// quote job, so that read ends well inside the 25 s quote deadline.
vorn_wallet::RpcTuning bounded_rpc_tuning() {
  vorn_wallet::RpcTuning tuning;
  tuning.http.connect_timeout = std::chrono::seconds(5);
  tuning.http.total_timeout = std::chrono::seconds(5);
  return tuning;
}

// Decimals the form knows without the network: the wallet's holding, then the common mints.
std::optional<std::uint8_t> local_mint_decimals(const TabShell& shell, const vorn_codec::Uuid& wallet_id,
                                                std::string_view mint) {
  if (const auto* t = holding(shell, wallet_id, mint)) return t->decimals;
  // nullopt here means the quote job has to read the decimals from the chain.
  return sw::listed_mint_decimals(mint);
}

// Rebuilds the suggestions on every edit of the typed output. Under 2 trimmed characters clears
// them; otherwise up to 8 matches come from search_tokens. The highlight goes back to 0, so an old
// index never points past a shorter list.
void update_swap_suggestions(WalletsTab& tab) {
  auto& s = tab.money.swap;
  const auto text = vorn_config::trim_white_space(s.output_text.value());
  if (text.size() < 2) {
    s.suggestions.clear();
    s.show_suggestions = false;
    return;
  }
  s.suggestions = sw::search_tokens(text, 8);
  s.selected_suggestion = 0;
  s.show_suggestions = !s.suggestions.empty();
}

// Max fills the amount field. For SOL it is the balance minus the fee reserve with 9 decimals; for
// other tokens it is the holding's amount_ui text as is. Nothing changes when the wallet is
// missing, the index is out of range, or the token is not in the cached holdings.
void fill_swap_max_amount(WalletsTab& tab, const WalletUses& uses) {
  auto& s = tab.money.swap;
  const auto* wallet = tab.dialog_wallet(uses);
  if (s.from_tokens.empty() || s.from_index >= s.from_tokens.size() || !wallet) return;
  const auto& choice = s.from_tokens[s.from_index];
  if (choice.mint == sw::kWrappedSolMint) {
    if (wallet->balance > kSolFeeReserve) {
      s.amount = vorn_term::TextInput(vorn_wallet::token_raw_to_ui(wallet->balance - kSolFeeReserve, 9));
    } else {
      // At or below 5,000,000 lamports the amount field is left as it was and only the error is
      // shown.
      s.error = "Insufficient SOL (need ~0.005 reserve for fees)";
    }
    return;
  }
  if (const auto* t = holding(uses.shell, wallet->id, choice.mint)) s.amount = vorn_term::TextInput(t->amount_ui);
}

// The output token's mint, with the form's text rewritten to its symbol; the failure text otherwise.
std::expected<std::string, std::string> output_mint(WalletsTab& tab) {
  auto& s = tab.money.swap;
  // Search mode resolves the typed text through resolve_token. Only a typed mint address is
  // rewritten for display, to a well-known symbol or else its first 8 characters plus "...". A
  // typed symbol stays as typed.
  if (s.search_mode) {
    const std::string typed(vorn_config::trim_white_space(s.output_text.value()));
    if (typed.empty()) return std::unexpected("Output token required");
    auto mint = sw::resolve_token(typed);
    if (!mint) return std::unexpected("Output token: " + mint.error().to_string());
    if (sw::is_mint_address(typed)) {
      std::string symbol = typed.substr(0, 8) + "...";
      // The loop does not stop at the first match, so the last well-known entry with this mint
      // sets the symbol.
      for (const auto& known : vorn_wallet::well_known_tokens()) {
        if (known.mint == typed) symbol = std::string(known.symbol);
      }
      s.output_text = vorn_term::TextInput(symbol);
    }
    return *mint;
  }
  // List mode refuses the Custom entry (empty mint) or an index past the list, pointing the human
  // to Enter, which opens search.
  if (s.to_index >= s.to_tokens.size() || s.to_tokens[s.to_index].mint.empty()) {
    return std::unexpected("Select a token or press Enter on Custom");
  }
  s.output_text = vorn_term::TextInput(s.to_tokens[s.to_index].symbol);
  return s.to_tokens[s.to_index].mint;
}

// Declared ahead because it is reached both directly from request_swap_quote and from the holdings
// reply callback.
void quote_with_holdings(WalletsTab& tab, const WalletUses& uses, const std::string& out_mint);

// Whether `ticket` is still the ask the open swap form waits for; a result for
// anything else (the human left, or asked again) is dropped.
bool still_asking(WalletsTab& tab, std::uint64_t ticket) {
  auto& s = tab.money.swap;
  if (!s.asking || s.asking->ticket != ticket) return false;
  // The ask is cleared on any matching ticket, even when the view has moved on, so
  // expire_swap_quote cannot later report a timeout for an answer that already came.
  s.asking.reset();
  // A matching reply that arrives after the human left the Swap view is still dropped here.
  return tab.state.view == WalletView::Swap;
}

// Checks run in order: a from token exists, the output token resolves (focus goes to 1 on
// failure), and the amount is non-empty. SOL input or an input mint already in the cached holdings
// is quoted at once; otherwise the wallet's token list is read from the daemon first, and the
// quote starts from that reply.
void request_swap_quote(WalletsTab& tab, const WalletUses& uses) {
  auto& s = tab.money.swap;
  const std::string amount(vorn_config::trim_white_space(s.amount.value()));
  if (s.from_tokens.empty() || s.from_index >= s.from_tokens.size()) {
    s.error = "No tokens available to swap";
    return;
  }
  const std::string input_mint = s.from_tokens[s.from_index].mint;
  // Kept on the form for the quote log line and for the pair text that submit_swap builds later.
  s.input_symbol = s.from_tokens[s.from_index].symbol;
  auto out_mint = output_mint(tab);
  if (!out_mint) {
    s.error = out_mint.error();
    s.focus = 1;
    return;
  }
  if (amount.empty()) {
    s.error = "Amount required";
    return;
  }
  const auto* wallet = tab.acting_wallet(uses);
  // No acting wallet returns without an error text.
  if (!wallet) return;
  if (input_mint == sw::kWrappedSolMint || holding(uses.shell, wallet->id, input_mint)) {
    quote_with_holdings(tab, uses, *out_mint);
    return;
  }
  // The holdings come from the daemon, as the Wallets tab reads them; the UI
  // task does not wait for them.
  const std::uint64_t ticket = ++tab.money.swap_asks;
  const std::uint64_t work = uses.shell.begin_work("Reading token holdings");
  s.asking = SwapAsk{ticket, true, work, Clock::now() + kHoldingsDeadline};
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::WalletTokenList{vorn_codec::to_string(wallet->id)}},
               [ticket, work, wallet_id = wallet->id, asked_mint = *out_mint](WalletsTab& tab, const WalletUses& uses,
                                                                              DaemonReply reply) {
                 // The work indicator ends before the ticket check, so a stale or dropped reply
                 // still clears its own work entry.
                 uses.shell.end_work(work);
                 if (!still_asking(tab, ticket)) return;
                 auto tokens = read_reply(reply, read_tokens_reply);
                 if (!tokens) {
                   tab.money.swap.error = "Failed to fetch token info: " + tokens.error();
                   return;
                 }
                 // Storing the list in the shell lets quote_with_holdings find the input mint's
                 // decimals through holding. asked_mint is the mint resolved before the form's
                 // text was rewritten to a symbol.
                 uses.shell.set_token_list(wallet_id, std::move(*tokens));
                 quote_with_holdings(tab, uses, asked_mint);
               });
}

// What the quote job brings back: the quote, and the output mint's decimals
// when the chain had to be asked for them.
struct QuoteFetched {
  // The aggregator's quote, or its error.
  std::expected<sw::SwapQuote, sw::SwapError> quoted;
  // Set only when the job read the chain and the quote named the same output mint that was asked
  // for.
  std::optional<std::uint8_t> chain_decimals;
};

// Declared ahead so the quote job's UI callback can hand its result to it.
void apply_quote(WalletsTab& tab, const WalletUses& uses, QuoteFetched fetched, const std::string& input_mint,
                 const std::string& out_mint, std::optional<std::uint8_t> output_decimals);

// The form's amount in the input mint's units (the wallet's holdings known by
// now), then the quote, off the UI task. `out_mint` is the one the form named
// when the human asked (resolving it again would see the symbol shown since).
void quote_with_holdings(WalletsTab& tab, const WalletUses& uses, const std::string& out_mint) {
  auto& s = tab.money.swap;
  const std::string amount(vorn_config::trim_white_space(s.amount.value()));
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet || s.from_index >= s.from_tokens.size()) return;
  const std::string input_mint = s.from_tokens[s.from_index].mint;
  const bool from_sol = input_mint == sw::kWrappedSolMint;
  // Input decimals: 9 for SOL, the holding's decimals for other tokens, and 9 again if the holding
  // is somehow absent.
  std::uint8_t decimals = 9;
  if (!from_sol) {
    if (const auto* t = holding(uses.shell, wallet->id, input_mint)) decimals = t->decimals;
  }
  // SOL goes through sol_to_lamports and other tokens through token_ui_to_raw. Each failure below
  // sets focus 2, putting the human back on the amount field.
  auto raw = from_sol ? vorn_wallet::sol_to_lamports(amount) : vorn_wallet::token_ui_to_raw(amount, decimals);
  if (!raw) {
    s.error = "Invalid amount: " + raw.error().to_string();
    s.focus = 2;
    return;
  }
  // The mint's own decimals: a finer amount is refused, not cut.
  if (!fits_decimals(amount, decimals)) {
    // With 6 decimals, "1.1234567" is refused here rather than cut to 1.123456.
    s.error = "Invalid amount: more than " + std::to_string(decimals) + " decimals";
    s.focus = 2;
    return;
  }
  // Text such as "0.0" parses but gives raw 0, so it is refused.
  if (*raw == 0) {
    s.error = "Amount must be greater than zero";
    s.focus = 2;
    return;
  }
  // The old error is cleared and the status set only once every check has passed.
  s.error.reset();
  tab.status().success("Fetching swap quote...");
  // An output mint the wallet does not hold and the common list does not name is
  // read from the chain after the quote; a guess would misstate the amounts.
  std::optional<std::uint8_t> output_decimals = local_mint_decimals(uses.shell, wallet->id, out_mint);
  // Filled only when neither the holdings nor the common list know the output decimals. Its URL
  // and network tell the job which chain to ask.
  std::optional<std::pair<std::string, std::string>> chain;
  if (!output_decimals) {
    const auto [url, network] = resolve_wallet_rpc(uses.shell.config(), *wallet);
    chain.emplace(url, network);
  }
  // The focus-3 toggle. Raydium when set, Jupiter otherwise, always passed to the dispatcher as a
  // preference.
  const std::optional<sw::SwapPlatform> preferred = s.prefer_raydium ? sw::SwapPlatform::Raydium
                                                                     : sw::SwapPlatform::Jupiter;
  // A new ticket makes any earlier holdings or quote ask stale.
  const std::uint64_t ticket = ++tab.money.swap_asks;
  const std::uint64_t work = uses.shell.begin_work("Fetching swap quote");
  s.asking = SwapAsk{ticket, false, work, Clock::now() + kQuoteDeadline};
  // The first lambda runs off the UI task and works only on its captures. The second runs with the
  // tab and receives the first one's QuoteFetched.
  uses.work<QuoteFetched>(
      [dispatcher = tab.money.aggregators(uses.shell.config().wallet.solana), preferred, input_mint, mint = out_mint,
       amount = *raw, chain, tuning = bounded_rpc_tuning()]() -> QuoteFetched {
        QuoteFetched out{dispatcher.quote(preferred, input_mint, mint, amount, kQuoteSlippageBps), std::nullopt};
        // The chain is read only for a successful quote that names the mint asked for. A failed
        // read leaves chain_decimals empty, and the quote is still shown.
        if (chain && out.quoted && out.quoted->output_mint == mint) {
          auto d = vorn_wallet::SolanaRpc(chain->first, chain->second, vorn_wallet::Commitment::Confirmed, tuning)
                       .get_mint_decimals(mint);
          if (d) out.chain_decimals = *d;
        }
        return out;
      },
      [ticket, work, input_mint, asked_mint = out_mint, output_decimals](WalletsTab& tab, const WalletUses& uses,
                                                                         QuoteFetched fetched) {
        uses.shell.end_work(work);
        // A result for a stale ticket, or one arriving after the view left Swap, is dropped after
        // its work has ended.
        if (!still_asking(tab, ticket)) return;
        apply_quote(tab, uses, std::move(fetched), input_mint, asked_mint, output_decimals);
      });
}

// On failure it shows and logs the aggregator's error and stays on the form. On success it fixes
// the input decimals (9 for SOL, the holding, or else decimals_for_mint) and settles the output
// decimals. It then stores the quote and switches to the review view.
void apply_quote(WalletsTab& tab, const WalletUses& uses, QuoteFetched fetched, const std::string& input_mint,
                 const std::string& out_mint, std::optional<std::uint8_t> output_decimals) {
  auto& s = tab.money.swap;
  auto& w = tab.state;
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  const bool from_sol = input_mint == sw::kWrappedSolMint;
  if (!fetched.quoted) {
    const std::string text = fetched.quoted.error().to_string();
    s.error = "Quote failed: " + text;
    tab.status().clear();
    uses.shell.log_system_error(LogAction::SendFailed, "Swap quote failed: " + text);
    return;
  }
  sw::SwapQuote quote = std::move(*fetched.quoted);
  uses.shell.log("Swap quote: " + s.input_symbol + " -> " + std::string(s.output_text.value()) + " via " +
                 quote.platform + " (impact: " + quote.price_impact_pct + "%)");
  if (from_sol) {
    quote.input_decimals = 9;
  } else if (const auto* t = holding(uses.shell, wallet->id, input_mint)) {
    quote.input_decimals = t->decimals;
  } else {
    quote.input_decimals = sw::decimals_for_mint(input_mint);
  }
  // Decimals known locally take precedence; the chain's value only fills the gap.
  if (!output_decimals) output_decimals = fetched.chain_decimals;
  // The aggregator names the mint it quoted; the decimals read above are of the one asked for.
  if (quote.output_mint != out_mint) output_decimals = local_mint_decimals(uses.shell, wallet->id, quote.output_mint);
  // The form keeps the optional itself, so nullopt records that the output decimals were not
  // known.
  s.output_decimals = output_decimals;
  if (output_decimals) quote.output_decimals = *output_decimals;
  s.quote = std::move(quote);
  s.error.reset();
  tab.status().clear();
  w.view = WalletView::SwapQuote;
  // The quote came by itself, not by a key: it is a new question, read before
  // a key takes it.
  tab.view_opened();
}

// Declared ahead because execute_tui_swap, outside this anonymous namespace, calls submit_swap
// before its definition.
void submit_swap(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id);
void apply_swap_result(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id, const std::string& pair,
                       const std::string& platform, const WalletFlowMark& mark, const MoneyOutcome& outcome,
                       const std::optional<std::string>& extra_cost);

// What the daemon says the swap cost beyond its quote, as the human is told
// it; none when it cost nothing (or the reply does not say).
std::optional<std::string> extra_cost_said(const DaemonReply& reply) {
  if (!reply) return std::nullopt;
  // A reply that does not read as a swap-done response, or carries no extra_cost, gives nullopt
  // and adds nothing to the messages.
  auto done = zere_zover::read_swap_done_response(*reply);
  if (!done || !done->extra_cost) return std::nullopt;
  return zere_zover::swap_extra_cost_note(*done->extra_cost);
}

// Wraps in both directions. With size 3, forward from 2 gives 0 and back from 0 gives 2. Size 0
// leaves the index untouched.
void move_choice(std::size_t& index, std::size_t size, bool forward) {
  if (size == 0) return;
  index = forward ? (index + 1) % size : (index == 0 ? size : index) - 1;
}

}  // namespace

// Ends a pending ask whose deadline `now` has reached. The status is cleared only for a quote,
// since the holdings read never set one. Resetting the ask makes a late reply fail still_asking.
void expire_swap_quote(WalletsTab& tab, const WalletUses& uses, Instant now) {
  auto& s = tab.money.swap;
  if (!s.asking || now < s.asking->until) return;
  s.error = s.asking->reading_holdings ? "Failed to fetch token info: timed out" : "Quote task failed: timed out";
  if (!s.asking->reading_holdings) tab.status().clear();
  uses.shell.end_work(s.asking->work);
  s.asking.reset();
}

// Replaces the whole form with a fresh SwapForm. The from list is SOL first, then each cached
// token with a non-zero amount, and the outputs come from kOutputChoices. With no wallet in view,
// from_tokens stays empty and a quote request reports that no tokens are available.
void open_swap_dialog(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  auto& s = tab.money.swap;
  // Must run before the reset below, which loses the ask and its work id.
  if (s.asking) uses.shell.end_work(s.asking->work);
  const auto* wallet = tab.wallet_in_view(uses);
  s = SwapForm{};
  tab.status().clear();
  if (wallet) s.wallet = wallet->id;  // the form's wallet, whatever row the list shows later
  w.view = WalletView::Swap;
  if (wallet) {
    s.from_tokens.push_back({"SOL", std::string(sw::kWrappedSolMint),
                             vorn_wallet::format_balance_compact(*wallet) +
                                 w.balance_note(uses.shell.shared(), wallet->id)});
    if (auto list = uses.shell.token_lists().find(wallet->id); list != uses.shell.token_lists().end()) {
      for (const auto& t : list->second) {
        // Zero-balance tokens are not offered as inputs.
        if (t.amount == 0) continue;
        const std::string label = label_of(t);
        s.from_tokens.push_back({label, t.mint, t.amount_ui + " " + label + w.tokens_note(wallet->id)});
      }
    }
  }
  for (const auto& o : kOutputChoices) s.to_tokens.push_back({std::string(o.symbol), std::string(o.mint)});
}

// Focus values: 0 is the from token, 1 the output (list, or typed text in search mode), 2 the
// amount and 3 the aggregator toggle. Copy and paste are checked before plain characters, so their
// combos are not typed into a field.
void handle_swap_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& s = tab.money.swap;
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  const bool typing_output = s.focus == 1 && s.search_mode;
  // Copy is taken only when no text field is being typed in. In the amount or search field the
  // combo is not treated as copy.
  if (s.focus != 2 && !typing_output && keys.clipboard_copy.matches(key)) {
    if (const auto* wallet = tab.dialog_wallet(uses)) uses.shell.copy(wallet->public_address);
    return;
  }
  if (keys.clipboard_paste.matches(key)) {
    // Paste goes only into the search text or the amount field; on any other focus it is ignored.
    if (!typing_output && s.focus != 2) return;
    auto text = uses.shell.paste();
    if (!text) return;
    auto& field = typing_output ? s.output_text : s.amount;
    // Text that does not decode to code points inserts nothing.
    if (auto points = vorn_config::code_points(*text)) {
      for (char32_t c : *points) field.insert(c);
    }
    return;
  }
  // Events that do not form a key combo are ignored from here on.
  if (!vorn_config::KeyCombo::from_event(key)) return;
  if (key.code == KeyCode::Char) {
    if (typing_output) {
      s.output_text.insert(key.ch);
      update_swap_suggestions(tab);
    } else if (s.focus == 2) {
      // M fills Max. Otherwise only digits and a first '.' go in: after "1.5", another '.' is
      // ignored.
      if (key.ch == U'm' || key.ch == U'M') {
        fill_swap_max_amount(tab, uses);
      } else if (is_ascii_digit(key.ch) ||
                 (key.ch == U'.' && s.amount.value().find('.') == std::string_view::npos)) {
        s.amount.insert(key.ch);
      }
    }
    return;
  }
  if (key.code == KeyCode::Backspace) {
    if (typing_output) {
      s.output_text.delete_before();
      update_swap_suggestions(tab);
    } else if (s.focus == 2) {
      s.amount.delete_before();
    }
    return;
  }
  if (key.code == KeyCode::Up || key.code == KeyCode::Down) {
    const bool down = key.code == KeyCode::Down;
    if (s.show_suggestions) {
      move_choice(s.selected_suggestion, s.suggestions.size(), down);
    } else {
      // Without suggestions, Up and Down cycle the four fields: Down from 3 gives 0, and Up from 0
      // gives (0+3)%4 = 3.
      s.focus = static_cast<std::uint8_t>(down ? (s.focus + 1) % 4 : (s.focus + 3) % 4);
    }
    return;
  }
  if (key.code == KeyCode::Tab) {
    // Moving on keeps a typed output token, as Down does; an empty field goes back to the list.
    if (typing_output) {
      s.suggestions.clear();
      s.show_suggestions = false;
      if (vorn_config::trim_white_space(s.output_text.value()).empty()) s.search_mode = false;
    }
    s.focus = static_cast<std::uint8_t>((s.focus + 1) % 4);
    return;
  }
  if (key.code == KeyCode::Left || key.code == KeyCode::Right) {
    const bool right = key.code == KeyCode::Right;
    // Left/Right cycle the input token on focus 0 and the presets on focus 1 in list mode, and
    // flip the aggregator on focus 3. On the amount field they do nothing.
    if (s.focus == 0) move_choice(s.from_index, s.from_tokens.size(), right);
    if (s.focus == 1 && !s.search_mode) move_choice(s.to_index, s.to_tokens.size(), right);
    if (s.focus == 3) s.prefer_raydium = !s.prefer_raydium;
    return;
  }
  // Escape unwinds one level at a time: open suggestions first, then search mode, then the form
  // itself.
  if (key.code == KeyCode::Escape) {
    if (s.show_suggestions) {
      s.suggestions.clear();
      s.show_suggestions = false;
    } else if (s.search_mode) {
      s.search_mode = false;
      s.output_text.reset();
    } else {
      // Leaving drops a quote under way: its answer would go nowhere.
      if (s.asking) uses.shell.end_work(s.asking->work);
      s.asking.reset();
      s.amount.reset();
      s.output_text.reset();
      s.input_symbol.clear();
      s.error.reset();
      s.quote.reset();
      s.focus = 0;
      w.view = WalletView::List;
    }
    return;
  }
  if (key.code != KeyCode::Enter) return;
  // A chosen suggestion puts only its symbol into the text. The mint is resolved from that text
  // when the quote is asked for.
  if (s.show_suggestions && s.selected_suggestion < s.suggestions.size()) {
    s.output_text = vorn_term::TextInput(s.suggestions[s.selected_suggestion].symbol);
    s.suggestions.clear();
    s.show_suggestions = false;
    return;
  }
  // Enter on the Custom entry switches to typed search with an empty field, after calling
  // prefetch_jupiter_tokens.
  if (s.focus == 1 && !s.search_mode && s.to_index < s.to_tokens.size() && s.to_tokens[s.to_index].mint.empty()) {
    s.search_mode = true;
    s.output_text.reset();
    sw::prefetch_jupiter_tokens();
    return;
  }
  // Any other Enter asks for a quote, whatever field has focus.
  request_swap_quote(tab, uses);
}

// The form must have a wallet and a quote, and a busy wallet makes this return silently. With a
// secret, the wallet is unlocked first and the swap is submitted from the unlock callback. An
// unlock failure returns to the password view with its text. Without a secret, it submits at once.
void execute_tui_swap(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password) {
  auto& w = tab.state;
  auto& s = tab.money.swap;
  if (!tab.money.swap.wallet) {
    s.error = "No wallet selected";
    w.view = WalletView::List;
    return;
  }
  if (!s.quote) {
    s.error = "No swap quote available";
    w.view = WalletView::Swap;
    return;
  }
  // A copy, so the callback keeps this wallet even if the form changes meanwhile.
  const vorn_codec::Uuid id = *tab.money.swap.wallet;
  if (tab.money.busy(id)) return;
  if (password != nullptr) {
    unlock_from_dialog(tab, uses, id, *password,
                              [mark = WalletFlowMark::of(tab), id](WalletsTab& a, const WalletUses& now,
                                                                   UnlockOutcome unlocked) {
                                // The mark taken before unlocking lets a result that arrives after
                                // the human left this flow be dropped.
                                if (!mark.still_in(a)) return;
                                if (!unlocked) {
                                  a.money.swap.error = unlock_failure_text(unlocked.error());
                                  a.state.view = WalletView::SwapPassword;
                                  return;
                                }
                                submit_swap(a, now, id);
                              });
    return;
  }
  submit_swap(tab, uses, id);
}

namespace {

// Rechecks busy and the quote because it may run later, from an unlock callback. It copies what it
// needs, marks the wallet busy and sends WalletSwap on Lane::Own. The reply goes to
// apply_swap_result with its outcome and extra-cost note.
void submit_swap(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id) {
  auto& s = tab.money.swap;
  if (tab.money.busy(id) || !s.quote) return;
  tab.status().success("Submitting swap transaction...");
  const sw::SwapQuote quote = *s.quote;
  const std::string amount(s.amount.value());
  // Example: amount "1.5", input SOL and output USDC give "1.5 SOL -> USDC".
  const std::string pair = amount + " " + s.input_symbol + " -> " + std::string(s.output_text.value());
  // Paired with money.finish at the start of apply_swap_result.
  tab.money.begin(id);
  // The slippage of the quote the human confirmed, so the daemon does not pick its own.
  uses.request(
      DaemonAction{DaemonAction::WalletSwap{id_text(id), quote.input_mint, quote.output_mint, amount, kQuoteSlippageBps,
                                            quote.platform}},
      [id, pair, platform = quote.platform, mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses& now,
                                                                            DaemonReply reply) {
        apply_swap_result(a, now, id, pair, platform, mark, money_outcome(reply), extra_cost_said(reply));
      },
      Lane::Own);
}

// Three outcomes. A lost reply or a possibly landed transaction is told as uncertain, a failure is
// shown as an error, and a success is logged and announced. Form fields are touched only while the
// flow mark still holds.
void apply_swap_result(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id, const std::string& pair,
                       const std::string& platform, const WalletFlowMark& mark, const MoneyOutcome& outcome,
                       const std::optional<std::string>& extra_cost) {
  auto& w = tab.state;
  auto& s = tab.money.swap;
  // Finishes the busy mark first, whatever the outcome, so the wallet accepts new jobs.
  tab.money.finish(id);
  // The form is the confirmed swap's only while the human is still in it.
  const bool in_flow = mark.still_in(tab);
  // A swap that may have paid is no failure: its answer lost, or the network
  // took it without confirming it in time. Said as such under the list.
  const auto unsure = outcome.ok() ? std::nullopt : vorn_core::may_have_landed_signature(*outcome.error);
  if (outcome.reply_lost || unsure) {
    if (in_flow) {
      s.quote.reset();
      s.error.reset();
      w.view = WalletView::List;
    }
    // A signature that may have landed is logged as unsure with its explorer link and the kept
    // sends are read again. A simply lost reply goes to tell_lost_answer. Both refresh the
    // balance.
    if (unsure) {
      uses.shell.log_transaction_unsure(id, std::nullopt, pair, "", *unsure,
                                        uses.shell.config().wallet.solana.explorer_tx_url(*unsure));
      tab.status().warning(vorn_core::may_have_landed_text(*unsure));
      read_kept_sends(tab, uses, id);
    } else {
      tell_lost_answer(tab, uses, id, "swap", "swap of " + pair, outcome);
    }
    refresh_balance_after_job(tab, uses, id);
    return;
  }
  if (!outcome.ok()) {
    const std::string error = "Swap failed: " + *outcome.error;
    uses.shell.log_system_error(LogAction::SendFailed, error);
    // After the human has left the form, the failure goes to the status line instead, where it can
    // still be seen.
    if (!in_flow) return tab.status().error(error);
    s.error = error;
    tab.status().clear();
    // One confirmation, one transaction: the quote is spent; a retry asks for a new one.
    s.quote.reset();
    return;
  }
  // Only the signature's first 8 characters go into the log line, or "none" without a signature.
  const std::string sig_head = outcome.signature ? outcome.signature->substr(0, 8) : std::string("none");
  uses.shell.log("Swap: " + pair + " via " + platform + " (sig: " + sig_head + ")" +
                 (extra_cost ? ". " + *extra_cost : std::string()));
  // Only the entered text and the quote are cleared; the token lists, selected indices and
  // aggregator choice stay for another swap.
  if (in_flow) {
    s.amount.reset();
    s.output_text.reset();
    s.input_symbol.clear();
    s.quote.reset();
    s.error.reset();
    s.search_mode = false;
    w.view = WalletView::List;
  }
  // Said once the form is closed, so it shows under the list.
  tab.status().success("Swap complete! " + signature_text(outcome.signature) +
                       (extra_cost ? ". " + *extra_cost : std::string()));
  refresh_balance_after_job(tab, uses, id);
}

}  // namespace

// Approve or Enter dispatches on protection level. Cleartext sends at once, and Password opens the
// password view with an emptied buffer. KeyFile reads the file and passes its contents to
// execute_tui_swap as the secret. Deny or Escape drops the quote and returns to the form with its
// inputs kept.
void handle_swap_quote_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  auto& s = tab.money.swap;
  const auto& keys = uses.shell.config().keybindings;
  if (keys.approve.matches(key) || key.code == KeyCode::Enter) {
    // Paired with view_opened in apply_quote: a key that arrives before the quote has been read
    // does nothing.
    if (!tab.answer_read()) return;
    // The wallet the form was opened for, never the row the list shows now.
    const auto* wallet = tab.acting_wallet(uses);
    if (!wallet) return;
    if (tab.money.busy(wallet->id)) return;
    switch (wallet->protection_level) {
      case ProtectionLevel::Cleartext: execute_tui_swap(tab, uses, nullptr); return;
      case ProtectionLevel::Password:
        tab.money.swap.password.wipe();
        tab.status().clear();
        w.view = WalletView::SwapPassword;
        return;
      case ProtectionLevel::KeyFile: {
        if (!wallet->key_file_path) {
          s.error = "Key file path not set";
          return;
        }
        read_wallet_key_file<WalletsTab>(
            uses, *wallet->key_file_path,
            [mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses& now, auto contents) {
              // A key file read that completes after the human left this flow is dropped.
              if (!mark.still_in(a)) return;
              if (!contents) {
                a.money.swap.error = "Key file error: " + contents.error();
                now.shell.log_error("Key file fetch failed: " + contents.error());
                return;
              }
              execute_tui_swap(a, now, &*contents);
            });
        return;
      }
    }
    return;
  }
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    s.quote.reset();
    tab.status().clear();
    w.view = WalletView::Swap;
  }
}

// Escape empties the buffer and returns to the review. Enter moves the typed secret into a local
// and empties the form's buffer before executing. Every other key edits the buffer.
void handle_swap_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (key.code == KeyCode::Escape) {
    tab.money.swap.password.wipe();
    w.view = WalletView::SwapQuote;
    return;
  }
  if (key.code == KeyCode::Enter) {
    vorn_wallet::SecretString password = std::move(tab.money.swap.password);
    tab.money.swap.password.wipe();
    execute_tui_swap(tab, uses, &password);
    return;
  }
  edit_password(tab.money.swap.password, key);
}

// Builds the quote dispatcher with a Jupiter and a Raydium client, each given the configured key
// and 10 s limits for connect and total time.
sw::SwapDispatcher configured_aggregators(const vorn_config::SolanaConfig& solana) {
  vorn_wallet::HttpOptions http;
  http.connect_timeout = std::chrono::seconds(10);
  http.total_timeout = std::chrono::seconds(10);
  return sw::SwapDispatcher(sw::JupiterClient(solana.jupiter_api_key, {}, http),
                            sw::RaydiumClient(solana.raydium_api_key, std::string(sw::kDefaultRaydiumBase), http));
}

}  // namespace vorn::tui
