// One handler per request kind, chosen by an exhaustive visit.
#include "service/agent_executor.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/slk_status.hpp"
#include "proto/amount_text.hpp"
#include "proto/daemon_error_code.hpp"
#include "proto/request_outcome.hpp"
#include "proto/slk_info.hpp"
#include "proto/swap_cost.hpp"
#include "proto/tx_history.hpp"
#include "service/amounts.hpp"
#include "service/operations.hpp"
#include "service/send_hold.hpp"

namespace vorn_service {

namespace asio = boost::asio;
using zere_zover::McpRequest;
using zere_zover::McpResponse;

namespace {

McpResponse error(const std::string& id, std::string message) { return mcp_error(id, std::move(message)); }

// The code of a transfer held for an earlier same payment.
constexpr std::string_view kHeldCode = zere_zover::wire_text(zere_zover::DaemonErrorCode::EarlierSendMayLand);

zere_zover::TokenInfo token_info(const vorn_wallet::TokenBalance& t, bool with_names) {
  zere_zover::TokenInfo info;
  info.mint = t.mint;
  if (with_names) {
    info.symbol = t.symbol;
    info.name = t.name;
  }
  info.balance = t.amount_ui;
  info.decimals = t.decimals;
  return info;
}

std::string network_text(const vorn_wallet::Wallet& w) { return std::string(vorn_wallet::network_debug_text(w.network)); }

bool in_scope(const ReadScope* scope, const vorn_codec::Uuid& wallet_id) {
  if (!scope || scope->all_wallets) return true;
  return std::find(scope->wallet_ids.begin(), scope->wallet_ids.end(), wallet_id) != scope->wallet_ids.end();
}

bool contact_in_scope(const ReadScope* scope, std::int64_t contact_id) {
  if (!scope || scope->all_addresses) return true;
  return std::find(scope->contact_ids.begin(), scope->contact_ids.end(), contact_id) != scope->contact_ids.end();
}

// One handler per request kind; a kind without one does not compile.
struct Executor {
  const Operations& ops;
  std::string id;
  const KeyGate* gate;  // none on the approval route

  using Result = asio::awaitable<Executed>;

  static Executed answer(McpResponse r) { return Executed{std::move(r)}; }

  // A transfer that failed, with how far it got.
  static Executed unsent(McpResponse r, vorn_wallet::WalletError::Delivery delivery) {
    using Delivery = vorn_wallet::WalletError::Delivery;
    Executed done{std::move(r)};
    switch (delivery) {
      case Delivery::NotSent: done.nothing_sent = true; break;
      case Delivery::Unknown: done.landing_unknown = true; break;
      case Delivery::Landed: break;
    }
    return done;
  }

  // The key's say before the work is done; none when it may go ahead.
  asio::awaitable<std::optional<Executed>> pass_gate(SolBesides besides = {}) const {
    if (!gate) co_return std::nullopt;
    auto refusal = co_await (*gate)(besides);
    if (!refusal) co_return std::nullopt;
    if (refusal->response) co_return Executed{std::move(*refusal->response)};
    Executed human;
    human.ask_human = true;
    co_return human;
  }

  // A repeat of a payment an earlier one may have made: under a key it is
  // refused before the key is charged, naming the earlier send; approved by
  // the human it goes only past the earlier send the human's card named, and
  // is held by one kept since the card looked. The transfer holds its
  // payment's turn from here until its send is kept. The refusal's text, or
  // none when it may go.
  asio::awaitable<std::optional<std::string>> held(Operations::PreparedTransfer& transfer) const {
    HoldSeen shown;  // a key names no earlier send
    vorn_core::HeldReader reader = vorn_core::HeldReader::Agent;
    if (!gate) {
      shown = card;
      reader = vorn_core::HeldReader::Human;
    }
    auto earlier = co_await send_held_in_turn(ops, transfer, shown);
    if (!earlier) co_return "Not sent: " + earlier.error().to_string();
    if (!*earlier) co_return std::nullopt;
    co_return held_text(**earlier, reader);
  }

  // The wallet a request names, or the error response to give.
  asio::awaitable<std::expected<vorn_wallet::Wallet, McpResponse>> locate(const std::string& wallet_name) const {
    if (named) co_return *named;
    auto found = co_await ops.find_wallet(wallet_name);
    if (!found) co_return std::unexpected(error(id, found.error().to_string()));
    if (!*found) co_return std::unexpected(error(id, fmt::format("Wallet '{}' not found", wallet_name)));
    co_return std::move(**found);
  }

  Result operator()(const McpRequest::WalletReceive& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    co_return answer(McpResponse{McpResponse::WalletAddress{id, w->public_address, network_text(*w)}});
  }

  Result operator()(const McpRequest::WalletSend& r) const {
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    auto lamports = parse_sol_amount(r.amount);
    if (!lamports) co_return answer(error(id, fmt::format("Invalid amount: {}", r.amount)));
    auto failed = [&](std::string text) {
      return McpResponse{McpResponse::TransactionResult{id, false, std::nullopt, std::move(text)}};
    };
    // Everything that can be checked is checked before the key is charged.
    auto prepared = co_await ops.prepare_sol_send(w->id, r.recipient, *lamports);
    if (!prepared) co_return answer(failed(prepared.error().to_string()));
    if (auto hold = co_await held(*prepared)) {
      McpResponse::TransactionResult out{id, false, std::nullopt, std::move(*hold), std::string(kHeldCode)};
      co_return answer(McpResponse{std::move(out)});
    }
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto sent = co_await ops.send_prepared(std::move(*prepared), id);
    if (!sent) {
      McpResponse::TransactionResult out{id, false, sent.error().signature, sent.error().error.to_string()};
      co_return unsent(McpResponse{std::move(out)}, sent.error().delivery);
    }
    co_return answer(McpResponse{McpResponse::TransactionResult{id, true, std::move(*sent), std::nullopt}});
  }

  Result operator()(const McpRequest::WalletList&) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto wallets = co_await ops.list_wallets();
    if (!wallets) co_return answer(error(id, wallets.error().to_string()));
    McpResponse::WalletList list{id, {}};
    for (const auto& w : *wallets) {
      if (!in_scope(scope, w.id)) continue;
      auto balance = co_await ops.get_sol_balance(w);
      list.wallets.push_back(zere_zover::WalletInfo{zere_zover::short_id(w.id), w.name, w.public_address,
                                                    network_text(w),
                                                    zere_zover::sol_amount_text(balance.value_or(w.balance))});
    }
    co_return answer(McpResponse{std::move(list)});
  }

  Result operator()(const McpRequest::RequestSlk&) const {
    co_return answer(error(id, "SLK creation requires human approval. Use the TUI or Web UI to approve."));
  }

  Result operator()(const McpRequest::GetSlkInfo& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    // Only the key the token names; under a key, only the key presented.
    std::optional<vorn_core::Slk> key;
    const auto now = vorn_codec::utc_now();
    if (presented) {
      if (r.token.empty() || r.token == presented->token) key = *presented;
    } else if (!r.token.empty()) {
      auto found = co_await ops.get_slk_by_token(r.token);
      if (!found) co_return answer(error(id, found.error().to_string()));
      key = std::move(*found);
    }
    if (!key) co_return answer(McpResponse{McpResponse::SlkInfo{id, false, std::nullopt}});
    // The key's wallets by name and address, where they still exist.
    std::vector<vorn_wallet::Wallet> wallets;
    if (auto listed = co_await ops.list_wallets()) wallets = std::move(*listed);
    zere_zover::WalletLookup lookup = [&wallets](const vorn_codec::Uuid& wallet_id)
        -> std::optional<zere_zover::SlkWalletInfo> {
      for (const auto& w : wallets)
        if (w.id == wallet_id) return zere_zover::SlkWalletInfo{vorn_codec::to_string(w.id), w.name, w.public_address};
      return std::nullopt;
    };
    co_return answer(McpResponse{McpResponse::SlkInfo{id, true, zere_zover::slk_info_data(*key, now, lookup)}});
  }

  Result operator()(const McpRequest::WalletTokenList& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    auto tokens = co_await ops.get_token_balances(w->id);
    if (!tokens) co_return answer(error(id, tokens.error().to_string()));
    McpResponse::TokenList list{id, {}};
    for (const auto& t : *tokens) list.tokens.push_back(token_info(t, true));
    co_return answer(McpResponse{std::move(list)});
  }

  Result operator()(const McpRequest::WalletTokenSend& r) const {
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    auto failed = [&](std::string text) {
      return McpResponse{McpResponse::TokenTransactionResult{id, false, std::nullopt, std::move(text), r.mint}};
    };
    // The amount is read with the mint's own decimals before the key is charged.
    auto prepared = co_await ops.prepare_token_send(w->id, r.mint, r.recipient, r.amount);
    if (!prepared) co_return answer(failed(prepared.error().to_string()));
    if (auto hold = co_await held(*prepared)) {
      McpResponse::TokenTransactionResult out{id, false, std::nullopt, std::move(*hold), r.mint, std::string(kHeldCode)};
      co_return answer(McpResponse{std::move(out)});
    }
    const std::uint64_t rent = prepared->token_plan ? prepared->token_plan->account_rent : 0;
    if (auto refused = co_await pass_gate(SolBesides{rent, 0})) co_return std::move(*refused);
    auto sent = co_await ops.send_prepared(std::move(*prepared), id);
    if (!sent) {
      McpResponse::TokenTransactionResult out{id, false, sent.error().signature, sent.error().error.to_string(),
                                              r.mint};
      co_return unsent(McpResponse{std::move(out)}, sent.error().delivery);
    }
    co_return answer(McpResponse{McpResponse::TokenTransactionResult{id, true, std::move(*sent), std::nullopt, r.mint}});
  }

  Result operator()(const McpRequest::WalletDetails& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    co_return answer(McpResponse{
        McpResponse::WalletDetails{id, w->name, zere_zover::short_id(w->id), w->public_address, network_text(*w)}});
  }

  Result operator()(const McpRequest::WalletBalance& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    auto balance = co_await ops.get_sol_balance(*w);
    if (!balance) co_return answer(error(id, balance.error().to_string()));
    McpResponse::WalletBalance out{id, zere_zover::sol_amount_text(*balance), {}};
    if (auto tokens = co_await ops.get_token_balances(w->id))
      for (const auto& t : *tokens) out.tokens.push_back(token_info(t, false));
    co_return answer(McpResponse{std::move(out)});
  }

  Result operator()(const McpRequest::WalletTransactions& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    // The agent's limit is bounded before it reaches the RPC endpoint.
    const std::uint32_t limit = std::min(zere_zover::history_limit(r.filter), kMaxHistoryLimit);
    auto history = co_await ops.get_transactions(w->id, limit);
    if (!history) co_return answer(error(id, history.error().to_string()));
    auto records = zere_zover::tx_records_from_history(*history);
    if (r.filter) {
      // Amount bounds are read on each transfer's own scale, as the amounts are shown.
      if (auto bad = zere_zover::bad_amount_bound(*r.filter))
        co_return answer(error(id, fmt::format("Invalid amount: {}", *bad)));
      std::erase_if(records, [&](const zere_zover::TxRecord& t) { return !zere_zover::tx_matches(t, *r.filter); });
    }
    auto count = static_cast<std::uint32_t>(records.size());
    co_return answer(McpResponse{McpResponse::WalletTransactions{id, std::move(records), count}});
  }

  Result operator()(const McpRequest::AddressBookList&) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto rows = co_await ops.list_contacts();
    if (!rows) co_return answer(error(id, rows.error().to_string()));
    McpResponse::AddressBookEntries out{id, {}};
    for (auto& row : *rows)
      if (contact_in_scope(scope, row.id))
        out.contacts.push_back({row.id, row.name, row.address, row.network, row.memo});
    co_return answer(McpResponse{std::move(out)});
  }

  Result operator()(const McpRequest::AddressBookAdd& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto added = co_await ops.add_address_book_entry(r.name, r.address, r.network, r.memo);
    if (!added) co_return answer(error(id, added.error().to_string()));
    co_return answer(McpResponse{McpResponse::AddressBookEntry{id, *added, r.name, r.address, r.network, r.memo}});
  }

  Result operator()(const McpRequest::SlkRevoke& r) const {
    if (auto refused = co_await pass_gate()) co_return std::move(*refused);
    auto key = co_await ops.get_slk_by_token(r.token);
    if (!key) co_return answer(error(id, key.error().to_string()));
    if (!*key) co_return answer(McpResponse{McpResponse::SlkRevoked{id, false, "SLK not found"}});
    auto revoked = co_await ops.revoke_slk((*key)->id);
    if (!revoked) co_return answer(McpResponse{McpResponse::SlkRevoked{id, false, revoked.error().to_string()}});
    co_return answer(McpResponse{McpResponse::SlkRevoked{id, true, "SLK revoked"}});
  }

  Result operator()(const McpRequest::WalletSwap& r) const {
    auto w = co_await locate(r.wallet_name);
    if (!w) co_return answer(std::move(w.error()));
    McpResponse::SwapResult out;
    out.request_id = id;
    out.input_mint = r.input_mint;
    out.output_mint = r.output_mint;
    out.input_amount = r.amount;
    // A locked wallet sends nothing: answered before the key is charged.
    auto ready = co_await ops.unlock_if_cleartext(*w);
    if (!ready || !*ready) {
      out.error = ready ? ServiceError(ServiceErrorKind::WalletLocked).to_string()
                        : ready.error().to_string();
      co_return answer(McpResponse{std::move(out)});
    }
    // What the swap's transaction does is bounded before it is signed: under a
    // key by the key, approved by the human by the amount the human saw.
    const auto road = gate ? Operations::SwapRoad::Keyed : Operations::SwapRoad::Human;
    auto prepared =
        co_await ops.prepare_swap(w->id, r.platform, r.input_mint, r.output_mint, r.amount, r.slippage_bps, road);
    if (!prepared) {
      // Nothing was signed: the use is recorded as failed, and given back.
      if (auto refused = co_await pass_gate()) co_return std::move(*refused);
      out.error = prepared.error().to_string();
      Executed done{McpResponse{std::move(out)}};
      done.nothing_sent = true;
      co_return done;
    }
    // The priority fee the swap service set is spent under the key as well.
    if (auto refused = co_await pass_gate(SolBesides{0, prepared->priority_fee})) co_return std::move(*refused);
    const std::uint64_t beyond_quote = prepared->besides;
    auto sent = co_await ops.send_swap(std::move(*prepared), id);
    if (!sent) {
      out.signature = sent.error().signature;
      out.error = sent.error().error.to_string();
      co_return unsent(McpResponse{std::move(out)}, sent.error().delivery);
    }
    out.success = true;
    out.signature = std::move(*sent);
    out.platform = r.platform;
    // swap_result has no member of its own for it: a swap that went says in
    // `error` what it cost beyond its quote.
    out.error = zere_zover::swap_extra_cost_note(beyond_quote);
    co_return answer(McpResponse{std::move(out)});
  }

  Result operator()(const McpRequest::WcConnect&) const { co_return unsupported("wallet_connect"); }
  Result operator()(const McpRequest::WcSessions&) const { co_return unsupported("wallet_sessions"); }
  Result operator()(const McpRequest::WcDisconnect&) const { co_return unsupported("wallet_disconnect"); }

  Executed unsupported(std::string_view action) const {
    return answer(error(id, fmt::format("Operation '{}' is not supported via relay", action)));
  }

  const ReadScope* scope = nullptr;
  const vorn_wallet::Wallet* named = nullptr;  // the wallet the request names, when already found
  const vorn_core::Slk* presented = nullptr;   // the key the request came with, on the key route
  HoldSeen card = {};  // what the human's card showed of earlier same payments, on the approval route
};

}  // namespace

asio::awaitable<Executed> execute(const Operations& ops, const McpRequest& request, const KeyGate* gate,
                                  const ReadScope* scope, const vorn_wallet::Wallet* named,
                                  const vorn_core::Slk* presented) {
  Executor executor{ops, zere_zover::request_id(request).value_or(std::string()), gate};
  executor.scope = scope;
  executor.named = named;
  executor.presented = presented;
  co_return co_await std::visit([&](const auto& kind) { return executor(kind); }, request.kind);
}

asio::awaitable<McpResponse> run_approved(StateHandle state, McpRequest request, HoldSeen card) {
  auto ops = co_await Operations::open(std::move(state));
  Executor executor{ops, zere_zover::request_id(request).value_or(std::string()), nullptr};
  executor.card = std::move(card);
  auto executed = co_await std::visit([&](const auto& kind) { return executor(kind); }, request.kind);
  co_return std::move(executed.response);
}

std::optional<std::string> signature_of(const McpResponse& response) {
  zere_zover::ExecutionOutcome outcome = zere_zover::execution_outcome(response);
  if (!outcome.success) return std::nullopt;
  return outcome.signature;
}

}  // namespace vorn_service
