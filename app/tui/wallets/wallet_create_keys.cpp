// Creation and import: chain and network, name, import method, seed phrase
// with its account search, private key, protection, password or key file.
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "codec/bytes.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/bip39.hpp"
#include "wallet/rpc.hpp"

namespace vorn::tui {

using vorn_config::KeyCode;
using vorn_config::SolanaNetwork;
using vorn_wallet::DerivationType;

namespace {

// The search's order of schemes; the ImportSeed scheme row cycles the same way.
constexpr std::array<DerivationType, 4> kSearchOrder = {DerivationType::Bip44, DerivationType::SolanaLegacy,
                                                        DerivationType::LedgerLive, DerivationType::SolanaCli};
// Used for both the connect and the total timeout of each balance query, so one query ends within
// five seconds whether the endpoint is unreachable or slow to answer.
constexpr auto kBalanceQueryLimit = std::chrono::seconds(5);

// Clears everything one import or create attempt leaves behind. The seed phrase is wiped before it
// is released, and the address and pending name go with the secrets, so no later attempt inherits
// any of them.
void drop_temp_secrets(WalletState& w) {
  if (w.creation.temp_seed_phrase) w.creation.temp_seed_phrase->wipe();
  w.creation.temp_seed_phrase.reset();
  w.creation.temp_private_key.reset();  // wiping storage
  w.creation.temp_address.reset();
  w.creation.pending_wallet_name.reset();
}

// Drops the previous attempt's secrets first, so an earlier phrase is wiped rather than
// overwritten. It then takes copies of the generated wallet's mnemonic, private key and address.
void adopt(WalletState& w, const vorn_wallet::GeneratedWallet& g) {
  drop_temp_secrets(w);
  w.creation.temp_seed_phrase.emplace(g.mnemonic.view());
  w.creation.temp_private_key.emplace(g.private_key);
  w.creation.temp_address = g.address;
}

// Steps to the next scheme in kSearchOrder and wraps at the end. For example, SolanaCli sits at
// position 3, so (3+1)%4 gives 0 and the result is Bip44. A value not in the array also yields
// Bip44.
DerivationType next_in_cycle(DerivationType d) {
  for (std::size_t i = 0; i < kSearchOrder.size(); ++i) {
    if (kSearchOrder[i] == d) return kSearchOrder[(i + 1) % kSearchOrder.size()];
  }
  return DerivationType::Bip44;
}

// Single point where wallet errors become status and log text.
std::string wallet_error_text(const vorn_wallet::WalletError& e) { return e.to_string(); }

// The balance of one address: one getBalance, no retry, bounded in time.
std::expected<std::uint64_t, std::string> query_balance(const std::string& url, const std::string& network,
                                                        const std::string& address) {
  // Each query builds its own tuned client from the copied URL and network, so jobs share no
  // connection state.
  vorn_wallet::RpcTuning tuning;
  tuning.http.connect_timeout = kBalanceQueryLimit;
  tuning.http.total_timeout = kBalanceQueryLimit;
  // The balance is read at confirmed commitment.
  const vorn_wallet::SolanaRpc rpc(url, network, vorn_wallet::Commitment::Confirmed, tuning);
  vorn_json::Value params = vorn_json::Value::array();
  // getBalance takes a one-element parameter array holding the address.
  params.push(vorn_json::Value(address));
  auto reply = rpc.call("getBalance", std::move(params));
  if (!reply) return std::unexpected(reply.error());
  // The reply may be an object carrying a "value" field or a bare number; when there is no such
  // field, the whole reply is read as the number.
  const vorn_json::Value* value = reply->find("value");
  if (value == nullptr) value = &*reply;
  // Unsigned values pass as they are, and signed ones only when not negative. Any other kind, or a
  // negative number, falls through to the error below.
  if (value->kind() == vorn_json::Kind::UInt) return value->as_uint();
  if (value->kind() == vorn_json::Kind::Int && value->as_int() >= 0) {
    return static_cast<std::uint64_t>(value->as_int());
  }
  return std::unexpected(std::string("unexpected getBalance reply"));
}

// Derives every candidate account from the phrase, then queries each candidate's balance in
// parallel. Clearing the list and bumping search_generation first means results still in flight
// from an earlier search no longer match and are dropped by apply_search_balances.
void start_seed_search(WalletsTab& tab, const WalletUses& uses, std::string_view phrase) {
  auto& w = tab.state;
  w.creation.derivation_candidates.clear();
  w.creation.candidate_selected = 0;
  ++w.creation.search_generation;
  // The phrase is parsed once, and the seed computed once and reused for all derivations.
  auto mnemonic = vorn_wallet::parse_mnemonic(phrase);
  std::optional<vorn_wallet::SecretBytes> seed;
  if (mnemonic) seed = vorn_wallet::mnemonic_to_seed(*mnemonic);
  for (const auto scheme : kSearchOrder) {
    // SolanaCli has no account index, so it tries only index 0. The other three schemes try 0
    // through 9, giving 10+10+10+1 = 31 candidates.
    const std::uint32_t last = scheme == DerivationType::SolanaCli ? 0 : 9;
    for (std::uint32_t index = 0; index <= last; ++index) {
      // Starts as an error carrying the parse error, so when the phrase did not parse every
      // iteration logs that error and adds nothing. When it did parse, the call below replaces
      // this placeholder.
      std::expected<vorn_wallet::GeneratedWallet, vorn_wallet::WalletError> derived =
          std::unexpected(vorn_wallet::WalletError::invalid_seed_phrase(mnemonic ? std::string() : mnemonic.error()));
      if (mnemonic) derived = vorn_wallet::derive_from_seed(*seed, *mnemonic, scheme, index);
      // A failed derivation is logged and skipped; the remaining schemes and indices are still
      // tried.
      if (!derived) {
        uses.shell.log_error("Failed to derive " + std::string(derivation_label(scheme)) + " account " +
                             std::to_string(index) + ": " + wallet_error_text(derived.error()));
        continue;
      }
      DerivationCandidate c;
      c.address = derived->address;
      c.wallet = std::move(*derived);
      c.account_index = index;
      c.derivation_type = scheme;
      w.creation.derivation_candidates.push_back(std::move(c));
    }
  }
  // Empty only when every derivation failed, as with a phrase that did not parse.
  if (w.creation.derivation_candidates.empty()) {
    tab.status().error("Invalid seed phrase");
    return;
  }
  // The view switches before any query starts. Esc in this view abandons the search by bumping the
  // generation.
  w.view = WalletView::ImportCheckingBalances;
  w.creation.checking_balances = true;
  tab.status().success("Checking balances...");
  const auto& solana = uses.shell.config().wallet.solana;
  // URL and network are copied into owned strings because the jobs capture them by value and may
  // outlive this call.
  std::string url(solana.rpc_url());
  std::string network(vorn_config::text_form(solana.network));
  std::vector<std::string> addresses;
  // Position i in addresses is position i in the candidate list. apply_search_balances relies on
  // this, because the candidates are sorted only after all balances arrive.
  for (const auto& c : w.creation.derivation_candidates) addresses.push_back(c.address);
  // One bounded query per job, as many side by side as the workers allow; the
  // last query to finish hands in the whole search.
  struct Search {
    std::mutex mu;  // guards balances and left
    // One slot per candidate, in candidate order.
    std::vector<std::expected<std::uint64_t, std::string>> balances;
    // Number of queries not yet finished; it reaches zero exactly once.
    std::size_t left = 0;
  };
  // Shared by all jobs and kept alive until the last of them releases it.
  auto search = std::make_shared<Search>();
  search->balances.resize(addresses.size());
  search->left = addresses.size();
  using Found = std::optional<SearchBalancesResult>;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    uses.work<Found>(
        [generation = w.creation.search_generation, url, network, address = addresses[i], i, search]() -> Found {
          auto balance = query_balance(url, network, address);
          // The lock is taken only after the network call, so queries run side by side and only
          // the slot write and the counter are serialised.
          const std::scoped_lock lock(search->mu);
          search->balances[i] = std::move(balance);
          // With 31 jobs, the first 30 finishers leave left at 30 down to 1 and return nothing.
          // The 31st takes it to 0 and moves the complete vector out; no job touches it
          // afterwards.
          if (--search->left > 0) return std::nullopt;
          return SearchBalancesResult{generation, std::move(search->balances)};
        },
        [](WalletsTab& a, const WalletUses& now, Found found) {
          // Only the job that finished last carries a result, so handle_rpc_result is reached once
          // per search.
          if (found) handle_rpc_result(a, now, std::move(*found));
        });
  }
}

// Enters the name entry step. back is the view that Esc from the name returns to, read by
// handle_create_key.
void enter_create(WalletState& w, WalletView back) {
  // The phrase or key typed to get here is read; it is not kept in the field.
  w.creation.seed_input.reset();
  w.creation.private_key_input.reset();
  w.creation.name_input.reset();
  w.view = WalletView::Create;
  // handle_create_key falls back to SelectChainNetwork when this is unset.
  w.return_view = back;
}

}  // namespace

// Labels for each scheme, shown in the scheme row and in derivation failure logs.
std::string_view derivation_label(DerivationType d) {
  switch (d) {
    case DerivationType::Bip44: return "BIP44 (Phantom, Backpack)";
    case DerivationType::SolanaCli: return "Solana CLI (solana-keygen)";
    case DerivationType::SolanaLegacy: return "Solana Legacy (3 levels)";
    case DerivationType::LedgerLive: return "Ledger Live (5 levels)";
  }
  // Reached only for a value outside the four named schemes.
  return "BIP44 (Phantom, Backpack)";
}

// Returns every creation and reveal field to a blank state: inputs reset, passwords wiped,
// temporary and revealed secrets wiped and released. Protection goes back to its Password default.
void clear_wallet_temp_state(WalletsTab& tab) {
  auto& w = tab.state;
  w.creation.name_input.reset();
  w.creation.seed_input.reset();
  w.creation.private_key_input.reset();
  w.creation.key_file_input.reset();
  w.creation.password.wipe();
  w.secrets.password.wipe();
  w.creation.password_confirm.wipe();
  drop_temp_secrets(w);
  w.secrets.wallet.reset();
  w.creation.key_file_path.reset();
  // Revealed secrets are wiped before release, in the same way as the temporary seed phrase.
  if (w.secrets.revealed_seed_phrase) w.secrets.revealed_seed_phrase->wipe();
  w.secrets.revealed_seed_phrase.reset();
  if (w.secrets.revealed_private_key) w.secrets.revealed_private_key->wipe();
  w.secrets.revealed_private_key.reset();
  tab.status().clear();
  w.creation.protection = vorn_wallet::ProtectionLevel::Password;
}

// Two rows: row 0 is the chain and row 1 the network. Up and down move between them without
// wrapping; left and right change the focused row's value.
void handle_select_chain_network_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key) {
  auto& w = tab.state;
  const bool up = is_code(key, KeyCode::Up) || is_char(key, U'k');
  const bool down = is_code(key, KeyCode::Down) || is_char(key, U'j');
  const bool left = is_code(key, KeyCode::Left) || is_char(key, U'h');
  const bool right = is_code(key, KeyCode::Right) || is_char(key, U'l');
  if (up) {
    if (w.creation.chain_network_row == 1) w.creation.chain_network_row = 0;
  } else if (down) {
    if (w.creation.chain_network_row == 0) w.creation.chain_network_row = 1;
  } else if (left || right) {
    // On the chain row, left or right only pins Solana and warns; the network is left unchanged.
    if (w.creation.chain_network_row == 0) {
      w.creation.chain = vorn_wallet::Network::Solana;
      tab.status().warning("Only Solana supported for now");
      return;
    }
    const auto n = static_cast<int>(w.creation.network);
    // Devnet, testnet and mainnet only; a custom endpoint is set later in Details.
    w.creation.network = static_cast<SolanaNetwork>(right ? (n + 1) % 3 : (n + 2) % 3);
    tab.status().clear();
  } else if (is_code(key, KeyCode::Enter)) {
    // Creating goes straight to the name, with Esc leading back here. Importing first asks for the
    // method.
    if (w.creation.create_mode) {
      enter_create(w, WalletView::SelectChainNetwork);
    } else {
      w.view = WalletView::Import;
    }
    tab.status().clear();
  } else if (is_code(key, KeyCode::Escape)) {
    // Leaving the whole flow wipes all temporary state before the list shows.
    clear_wallet_temp_state(tab);
    w.view = WalletView::List;
  }
}

// Chooses the import method. Both methods drop leftover secrets so nothing from an earlier attempt
// is adopted by mistake.
void handle_import_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (is_char(key, U'p') || is_char(key, U'P')) {
    drop_temp_secrets(w);
    w.view = WalletView::ImportPrivateKey;
    w.creation.private_key_input.reset();
    tab.status().clear();
    uses.shell.log_debug("Starting private key import (temp state cleared)");
  } else if (is_char(key, U's') || is_char(key, U'S')) {
    drop_temp_secrets(w);
    w.view = WalletView::SelectDerivation;
    // The seed path starts from Bip44 until the user picks otherwise.
    w.creation.derivation_type = DerivationType::Bip44;
    tab.status().clear();
    uses.shell.log_debug("Starting seed phrase import - selecting derivation type");
  } else if (is_code(key, KeyCode::Escape)) {
    // Going back keeps the chosen chain and network.
    w.view = WalletView::SelectChainNetwork;
    tab.status().clear();
  }
}

// Picks the starting scheme for the seed entry. Only one of the two key sets can match a key, so
// at most one choice is made.
void handle_select_derivation_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key) {
  auto& w = tab.state;
  std::optional<DerivationType> chosen;
  if (is_char(key, U'1') || is_char(key, U'b') || is_char(key, U'B')) chosen = DerivationType::Bip44;
  if (is_char(key, U'2') || is_char(key, U's') || is_char(key, U'S')) chosen = DerivationType::SolanaCli;
  if (chosen) {
    drop_temp_secrets(w);
    w.creation.derivation_type = *chosen;
    w.view = WalletView::ImportSeed;
    w.creation.seed_input.reset();
    w.creation.seed_focus = 0;
    // With manual derivation off, Enter on the phrase runs the full account search. The scheme
    // chosen here is used only when manual derivation is switched on.
    w.creation.manual_derivation = false;
    tab.status().clear();
  } else if (is_code(key, KeyCode::Escape)) {
    w.view = WalletView::Import;
  }
}

// Focus 0 is the phrase field, focus 1 the manual derivation toggle, and focus 2 the scheme row.
void handle_import_seed_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  // Paste goes into the phrase only while the field has focus.
  if (w.creation.seed_focus == 0 && paste_into(uses, key, w.creation.seed_input)) return;
  // The scheme row exists only with manual derivation on, so with it off, Tab and Down cannot
  // reach focus 2.
  const std::size_t rows = w.creation.manual_derivation ? 3 : 2;
  // Typed characters edit the phrase on focus 0. On the other rows only a space acts, toggling or
  // cycling; other characters are swallowed.
  if (auto c = typed_char(key)) {
    if (w.creation.seed_focus == 0) {
      w.creation.seed_input.insert(*c);
    } else if (*c == U' ' && w.creation.seed_focus == 1) {
      w.creation.manual_derivation = !w.creation.manual_derivation;
    } else if (*c == U' ' && w.creation.seed_focus == 2) {
      w.creation.derivation_type = next_in_cycle(w.creation.derivation_type);
    }
    return;
  }
  switch (key.code) {
    // Tab wraps: with two rows, focus 1 goes back to 0.
    case KeyCode::Tab: w.creation.seed_focus = (w.creation.seed_focus + 1) % rows; return;
    case KeyCode::Up: if (w.creation.seed_focus > 0) --w.creation.seed_focus; return;
    case KeyCode::Down: if (w.creation.seed_focus + 1 < rows) ++w.creation.seed_focus; return;
    case KeyCode::Backspace:
      if (w.creation.seed_focus == 0) w.creation.seed_input.delete_before();
      return;
    // Backing out clears the phrase so it does not stay in the field.
    case KeyCode::Escape:
      w.creation.seed_focus = 0;
      w.creation.seed_input.reset();
      w.view = WalletView::Import;
      tab.status().clear();
      return;
    case KeyCode::Enter: break;
    default: return;
  }
  // Enter on the toggle or scheme row acts like a space there, rather than submitting the phrase.
  if (w.creation.seed_focus == 1) {
    w.creation.manual_derivation = !w.creation.manual_derivation;
    if (!w.creation.manual_derivation && w.creation.seed_focus > 1) w.creation.seed_focus = 1;
    return;
  }
  if (w.creation.seed_focus == 2) {
    w.creation.derivation_type = next_in_cycle(w.creation.derivation_type);
    return;
  }
  // The trimmed phrase is held in a SecretString for the rest of this step.
  const vorn_wallet::SecretString phrase(trimmed(w.creation.seed_input.value()));
  if (phrase.empty()) {
    tab.status().warning("Seed phrase cannot be empty");
    return;
  }
  // Manual mode derives a single account from the chosen scheme and the current account_index,
  // with no balance queries.
  if (w.creation.manual_derivation) {
    auto derived = vorn_wallet::import_from_seed_phrase(w.creation.chain, phrase.view(), w.creation.derivation_type,
                                                        w.creation.account_index);
    if (!derived) {
      tab.status().error("Invalid seed phrase: " + wallet_error_text(derived.error()));
      return;
    }
    adopt(w, *derived);
    w.creation.seed_focus = 0;
    // Esc from the name returns to the phrase entry, whose field enter_create has cleared.
    enter_create(w, WalletView::ImportSeed);
    tab.status().success("Seed phrase valid. Enter wallet name:");
    return;
  }
  w.creation.seed_focus = 0;
  // Focus is reset so that returning to this view starts on the phrase field.
  start_seed_search(tab, uses, phrase.view());
}

// Takes the balances from one search. Results from a superseded search, or arriving after the user
// left the checking view, are ignored.
void apply_search_balances(WalletsTab& tab, const WalletUses& uses, SearchBalancesResult result) {
  auto& w = tab.state;
  if (result.generation != w.creation.search_generation || w.view != WalletView::ImportCheckingBalances) return;
  std::vector<std::string> failures;
  for (std::size_t i = 0; i < w.creation.derivation_candidates.size(); ++i) {
    auto& c = w.creation.derivation_candidates[i];
    // A missing slot or a failed query counts as zero balance, so the candidate still appears in
    // the list; the failure is logged.
    if (i < result.balances.size() && result.balances[i]) {
      c.balance = *result.balances[i];
    } else {
      c.balance = 0;
      const std::string error = i < result.balances.size() ? result.balances[i].error() : "no answer";
      failures.push_back("Failed to check balance for " + c.address + ": " + error);
    }
  }
  // Failures are logged only after every candidate has its balance set.
  for (auto& f : failures) uses.shell.log_error(std::move(f));
  // Highest balance first, then scheme by enum order, then account index. For example, balances 0,
  // 5, 0 place the 5 first, and the two zeros keep scheme and index order.
  std::stable_sort(w.creation.derivation_candidates.begin(), w.creation.derivation_candidates.end(),
                   [](const auto& a, const auto& b) {
                     if (a.balance != b.balance) return a.balance.value_or(0) > b.balance.value_or(0);
                     if (a.derivation_type != b.derivation_type) return a.derivation_type < b.derivation_type;
                     return a.account_index < b.account_index;
                   });
  w.creation.checking_balances = false;
  // Counts candidates holding a positive balance.
  const auto funded = std::count_if(w.creation.derivation_candidates.begin(), w.creation.derivation_candidates.end(),
                                    [](const auto& c) { return c.balance.value_or(0) > 0; });
  // Exactly one funded account is chosen without asking. After the sort it is the first candidate.
  if (funded == 1) {
    for (std::size_t i = 0; i < w.creation.derivation_candidates.size(); ++i) {
      if (w.creation.derivation_candidates[i].balance.value_or(0) > 0) {
        select_derivation_candidate(tab, i);
        return;
      }
    }
  }
  // With none or several funded, the user picks from the sorted list, starting at its top.
  w.creation.candidate_selected = 0;
  w.view = WalletView::ImportSelectCandidate;
  tab.status().success(funded >= 2 ? "Multiple derivations have balance. Select one:"
                               : "No balances found. Select derivation type:");
}

// Only Esc acts while balances are being checked; every other key is ignored.
void handle_import_checking_balances_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key) {
  auto& w = tab.state;
  if (!is_code(key, KeyCode::Escape)) return;
  // The candidate list is dropped, and the phrase stays in the seed field.
  w.creation.derivation_candidates.clear();
  w.creation.checking_balances = false;
  ++w.creation.search_generation;  // a late answer of the abandoned search is dropped
  w.view = WalletView::ImportSeed;
  tab.status().clear();
}

// An index past the list is ignored. Otherwise the candidate's wallet is adopted, and its scheme
// and index are recorded for the name step.
void select_derivation_candidate(WalletsTab& tab, std::size_t index) {
  auto& w = tab.state;
  if (index >= w.creation.derivation_candidates.size()) return;
  const auto& c = w.creation.derivation_candidates[index];
  adopt(w, c.wallet);
  w.creation.derivation_type = c.derivation_type;
  w.creation.account_index = c.account_index;
  // The candidates stay (they are wiped with the rest of the import state), so
  // Esc from the name returns to the same list.
  w.creation.candidate_selected = index;
  // Esc from the name returns to the candidate list.
  enter_create(w, WalletView::ImportSelectCandidate);
  tab.status().success("Seed phrase valid. Enter wallet name:");
}

// Up and down are clamped to the list's ends. Enter on an empty list does nothing, because
// select_derivation_candidate bounds-checks the index.
void handle_import_select_candidate_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key) {
  auto& w = tab.state;
  const std::size_t n = w.creation.derivation_candidates.size();
  if (is_code(key, KeyCode::Down) || is_char(key, U'j')) {
    if (w.creation.candidate_selected + 1 < n) ++w.creation.candidate_selected;
  } else if (is_code(key, KeyCode::Up) || is_char(key, U'k')) {
    if (w.creation.candidate_selected > 0) --w.creation.candidate_selected;
  } else if (is_code(key, KeyCode::Enter)) {
    select_derivation_candidate(tab, w.creation.candidate_selected);
  } else if (is_char(key, U'm') || is_char(key, U'M')) {
    // Manual entry starts from the highlighted row's scheme. With an empty list, the scheme from
    // before is kept.
    if (w.creation.candidate_selected < n)
      w.creation.manual_derivation_type =
          w.creation.derivation_candidates[w.creation.candidate_selected].derivation_type;
    w.creation.account_index_input.reset();
    w.view = WalletView::ImportManualAccountIndex;
  } else if (is_code(key, KeyCode::Escape)) {
    // Backing out discards the candidates and returns to the phrase entry.
    w.creation.derivation_candidates.clear();
    w.view = WalletView::ImportSeed;
    tab.status().clear();
  }
}

// Entry of an account index for the scheme picked in the candidate list. Only digits are typed in,
// and Enter derives that single account.
void handle_import_manual_account_index_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (paste_into(uses, key, w.creation.account_index_input, true)) return;
  if (auto c = typed_char(key)) {
    if (*c >= U'0' && *c <= U'9') w.creation.account_index_input.insert(*c);
    return;
  }
  if (is_code(key, KeyCode::Backspace)) {
    w.creation.account_index_input.delete_before();
    return;
  }
  if (is_code(key, KeyCode::Escape)) {
    w.creation.account_index_input.reset();
    w.view = WalletView::ImportSelectCandidate;
    return;
  }
  if (!is_code(key, KeyCode::Enter)) return;
  // Anything parse_u32 does not accept as a number is refused with a warning.
  auto index = parse_u32(trimmed(w.creation.account_index_input.value()));
  if (!index) {
    tab.status().warning("Invalid account index (must be a number)");
    return;
  }
  // SolanaCli accepts only index 0, matching the single index the search tried for it.
  if (w.creation.manual_derivation_type == DerivationType::SolanaCli && *index != 0) {
    tab.status().warning("This derivation type doesn't support account indices");
    return;
  }
  std::optional<vorn_wallet::SecretString> phrase;
  // All candidates come from one phrase. The adopted phrase is used when there is one, otherwise
  // the first candidate's mnemonic.
  if (w.creation.temp_seed_phrase && !w.creation.temp_seed_phrase->empty()) {
    phrase = *w.creation.temp_seed_phrase;
  } else if (!w.creation.derivation_candidates.empty()) {
    phrase.emplace(w.creation.derivation_candidates.front().wallet.mnemonic.view());
  }
  if (!phrase) {
    tab.status().warning("No seed phrase available");
    return;
  }
  auto derived =
      vorn_wallet::import_from_seed_phrase(w.creation.chain, phrase->view(), w.creation.manual_derivation_type, *index);
  if (!derived) {
    tab.status().error("Derivation failed: " + wallet_error_text(derived.error()));
    return;
  }
  adopt(w, *derived);
  w.creation.derivation_type = w.creation.manual_derivation_type;
  w.creation.account_index = *index;
  // The search results are dropped once a manual account is adopted.
  w.creation.derivation_candidates.clear();
  w.creation.account_index_input.reset();
  enter_create(w, WalletView::ImportSelectCandidate);
  tab.status().success("Account " + std::to_string(*index) + " (" +
                   vorn_wallet::path_string_with_account(w.creation.manual_derivation_type, *index) +
                   ") valid. Enter wallet name:");
}

// Focus 0 is the key field and focus 1 the mask toggle. Enter on focus 1 toggles; on focus 0 it
// validates the key.
void handle_import_privkey_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (w.creation.private_key_focus == 0 && paste_into(uses, key, w.creation.private_key_input)) return;
  if (auto c = typed_char(key)) {
    if (w.creation.private_key_focus == 0) {
      w.creation.private_key_input.insert(*c);
    } else if (*c == U' ') {
      w.creation.mask_private_key = !w.creation.mask_private_key;
    }
    return;
  }
  switch (key.code) {
    // Tab flips between the two rows; Up and Down go to a row directly.
    case KeyCode::Tab: w.creation.private_key_focus = w.creation.private_key_focus == 0 ? 1 : 0; return;
    case KeyCode::Up: w.creation.private_key_focus = 0; return;
    case KeyCode::Down: w.creation.private_key_focus = 1; return;
    case KeyCode::Backspace:
      if (w.creation.private_key_focus == 0) w.creation.private_key_input.delete_before();
      return;
    case KeyCode::Escape:
      w.creation.private_key_focus = 0;
      w.creation.private_key_input.reset();
      w.view = WalletView::Import;
      tab.status().clear();
      return;
    case KeyCode::Enter: break;
    default: return;
  }
  if (w.creation.private_key_focus == 1) {
    w.creation.mask_private_key = !w.creation.mask_private_key;
    return;
  }
  const std::string_view text = trimmed(w.creation.private_key_input.value());
  if (text.empty()) {
    tab.status().warning("Private key cannot be empty");
    return;
  }
  // Base58 is tried first, so text valid in both encodings is read as base58. For example, "1234"
  // decodes as base58, never as hex.
  auto decoded = vorn_codec::base58_decode(text);
  if (!decoded) decoded = vorn_codec::hex_decode(text);
  if (!decoded) {
    tab.status().warning("Invalid key format (expected bs58 or hex)");
    return;
  }
  // The decoded bytes move into SecretBytes, and the plain buffer is wiped at once.
  const vorn_wallet::SecretBytes bytes(decoded->begin(), decoded->end());
  vorn_codec::wipe_bytes(decoded->data(), decoded->size());
  uses.shell.log_debug("Decoded " + std::to_string(bytes.size()) +
                       " bytes, chain=" + std::string(vorn_wallet::network_debug_text(w.creation.chain)));
  std::optional<std::string> embedded;
  // A 64-byte key carries its public key in the last 32 bytes. That half is encoded in base58 so
  // it can be compared with the address derived from the secret.
  if (bytes.size() == 64) {
    embedded = vorn_codec::base58_encode(std::span<const std::uint8_t>(bytes).subspan(32));
    uses.shell.log_debug("Embedded pubkey: " + *embedded);
  }
  auto imported = vorn_wallet::import_from_private_key(w.creation.chain, bytes);
  if (!imported) {
    tab.status().error("Invalid private key: " + wallet_error_text(imported.error()));
    return;
  }
  // A keypair whose public half is not the secret's own is a damaged or forged key.
  if (embedded && *embedded != imported->address) {
    tab.status().error("Invalid private key: public key does not match secret key");
    return;
  }
  uses.shell.log_debug("Derived address: " + imported->address);
  vorn_telemetry::debug(kWalletLogTarget, "Derived address: " + imported->address);
  adopt(w, *imported);
  w.creation.private_key_focus = 0;
  // Esc from the name returns to the private key entry.
  enter_create(w, WalletView::ImportPrivateKey);
  tab.status().success("Private key valid. Enter wallet name:");
}

// Name entry, shared by creating a new wallet and finishing an import.
void handle_create_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (paste_into(uses, key, w.creation.name_input)) return;
  if (is_code(key, KeyCode::Escape)) {
    // Goes back to where the name step was entered from, and forgets that so the next entry sets
    // it afresh.
    w.view = w.return_view.value_or(WalletView::SelectChainNetwork);
    w.return_view.reset();
    w.creation.name_input.reset();
    tab.status().clear();
    return;
  }
  // Every key other than Esc and Enter is passed to the name field's own editor.
  if (!is_code(key, KeyCode::Enter)) {
    w.creation.name_input.handle_key(key);
    return;
  }
  const std::string name(trimmed(w.creation.name_input.value()));
  if (name.empty()) {
    tab.status().warning("Name cannot be empty");
    return;
  }
  // Names must differ from every existing wallet name; the comparison is exact, trimmed text
  // against stored name.
  if (std::ranges::any_of(uses.shell.wallets(), [&](const auto& x) { return x.name == name; })) {
    tab.status().warning("Wallet with this name already exists");
    return;
  }
  // Without an adopted key this is the create path: a fresh Bip44 wallet at account 0 is generated
  // only now, once a valid name has been given.
  if (!w.creation.temp_private_key) {
    uses.shell.log_debug("Create flow: generating new wallet");
    auto made = vorn_wallet::generate_wallet(w.creation.chain, false, DerivationType::Bip44, 0);
    if (!made) {
      tab.status().error("Failed to generate wallet: " + wallet_error_text(made.error()));
      uses.shell.log_error("Wallet generation error: " + wallet_error_text(made.error()));
      return;
    }
    adopt(w, *made);
    w.creation.derivation_type = DerivationType::Bip44;
    w.creation.account_index = 0;
  } else {
    uses.shell.log_debug("Import flow: using existing temp_private_key, address=" +
                         w.creation.temp_address.value_or("unknown"));
  }
  // The name waits with the secrets until protection is chosen. Password is preselected.
  w.creation.pending_wallet_name = name;
  w.view = WalletView::SelectProtection;
  w.creation.protection = vorn_wallet::ProtectionLevel::Password;
  tab.status().clear();
}

// Cleartext finishes at once. Password and key file each need one more step before the wallet is
// finalized.
void handle_select_protection_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (is_char(key, U'c') || is_char(key, U'C')) {
    w.creation.protection = vorn_wallet::ProtectionLevel::Cleartext;
    finalize_wallet_creation(tab, uses);
  } else if (is_char(key, U'p') || is_char(key, U'P')) {
    w.creation.protection = vorn_wallet::ProtectionLevel::Password;
    w.view = WalletView::SetPassword;
    w.creation.password.wipe();
    tab.status().clear();
  } else if (is_char(key, U'k') || is_char(key, U'K')) {
    w.creation.protection = vorn_wallet::ProtectionLevel::KeyFile;
    w.view = WalletView::EnterKeyFilePath;
    w.creation.key_file_input.reset();
    tab.status().clear();
  } else if (is_code(key, KeyCode::Escape)) {
    // Esc returns to the name entry; the pending name and secrets stay.
    w.creation.protection = vorn_wallet::ProtectionLevel::Password;
    w.view = WalletView::Create;
    tab.status().clear();
  }
}

// An empty password and one of size below 8 get separate warnings. Only a long enough one moves to
// confirmation, with the confirmation field wiped.
void handle_set_password_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key) {
  auto& w = tab.state;
  if (is_code(key, KeyCode::Enter)) {
    if (w.creation.password.empty()) {
      tab.status().warning("Password cannot be empty");
    } else if (w.creation.password.size() < 8) {
      tab.status().warning("Password must be at least 8 characters");
    } else {
      w.view = WalletView::ConfirmPassword;
      w.creation.password_confirm.wipe();
      tab.status().clear();
    }
    return;
  }
  // Backing out wipes both entries, so a later password choice starts blank.
  if (is_code(key, KeyCode::Escape)) {
    w.creation.password.wipe();
    w.creation.password_confirm.wipe();
    w.view = WalletView::SelectProtection;
    tab.status().clear();
    return;
  }
  edit_password(w.creation.password, key);
}

void handle_confirm_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (is_code(key, KeyCode::Enter)) {
    // On a mismatch only the confirmation is wiped, and the first entry stands.
    if (!(w.creation.password_confirm == w.creation.password)) {
      tab.status().warning("Passwords do not match");
      w.creation.password_confirm.wipe();
      return;
    }
    finalize_wallet_creation(tab, uses);
    return;
  }
  if (is_code(key, KeyCode::Escape)) {
    // The first password is kept, and only its confirmation is discarded.
    w.view = WalletView::SetPassword;
    w.creation.password_confirm.wipe();
    tab.status().clear();
    return;
  }
  edit_password(w.creation.password_confirm, key);
}

void handle_enter_key_file_path_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (paste_into(uses, key, w.creation.key_file_input)) return;
  if (is_code(key, KeyCode::Escape)) {
    w.creation.key_file_input.reset();
    w.view = WalletView::SelectProtection;
    tab.status().clear();
    return;
  }
  if (!is_code(key, KeyCode::Enter)) {
    w.creation.key_file_input.handle_key(key);
    return;
  }
  // The path is trimmed before use, and an empty one is refused.
  const std::string path(trimmed(w.creation.key_file_input.value()));
  if (path.empty()) {
    tab.status().warning("Please enter a file path or HTTPS URL");
    return;
  }
  // The file is read asynchronously. Its completion is dropped when the flow mark shows the user
  // has since left this step, so a late read cannot finalize a wallet.
  read_wallet_key_file<WalletsTab>(
      uses, path, [mark = WalletFlowMark::of(tab), path](WalletsTab& a, const WalletUses& now, auto contents) {
        if (!mark.still_in(a)) return;
        // A failed read is shown while the entry stays open, so the path can be corrected.
        if (!contents) return a.status().error("Invalid key file: " + contents.error());
        // Only the path is stored here, before finalize_wallet_creation runs.
        a.state.creation.key_file_path = path;
        finalize_wallet_creation(a, now);
      });
}

}  // namespace vorn::tui
