// Executing an agent request that was allowed (by its key or by the human).
#include "daemon/agent_listener.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include "core/slk_status.hpp"
#include "proto/amount_text.hpp"
#include "proto/slk_info.hpp"
#include "proto/tx_history.hpp"
#include "service/amounts.hpp"
#include "service/blocking.hpp"
#include "wallet/rpc.hpp"

namespace dadur::agent_listener {

namespace asio = boost::asio;
using zere_zover::McpRequest;
using zere_zover::McpResponse;
using vorn_service::ServiceState;
using ReadGuard = vorn_service::Shared<ServiceState>::ReadGuard;

namespace {

// Every error answer in this file goes through here, so it carries the id of the request it
// answers.
McpResponse error(const std::string& id, std::string message) {
  return mcp_error(id, std::move(message));
}

// The wallet a request names, or the error response to give.
asio::awaitable<std::expected<vorn_wallet::Wallet, McpResponse>> locate(const ServiceState& state,
                                                                       const std::string& id,
                                                                       const std::string& wallet_name) {
  // find_wallet can fail in two ways. If the lookup itself fails, its error is passed on as is. If
  // the lookup succeeds but finds no wallet by that name, this gives its own "not found" message.
  auto found = co_await state.find_wallet(wallet_name);
  if (!found) co_return std::unexpected(error(id, std::move(found.error())));
  if (!*found) co_return std::unexpected(error(id, fmt::format("Wallet '{}' not found", wallet_name)));
  co_return std::move(**found);
}

// The chain balance, asked on a worker thread so the I/O threads keep serving.
asio::awaitable<std::expected<std::uint64_t, std::string>> chain_balance(const ServiceState& state,
                                                                        const vorn_wallet::Wallet& wallet) {
  // The RPC endpoint comes from the wallet itself, so different wallets in one list may be asked
  // on different endpoints.
  auto rpc_at = state.resolve_wallet_rpc(wallet);
  vorn_wallet::SolanaRpc rpc(rpc_at.url, rpc_at.network_name, vorn_wallet::Commitment::Confirmed,
                             state.options.rpc_tuning);
  std::string address = wallet.public_address;
  // Begins as an error, so it stays "no answer" if the job never gets to assign it.
  std::expected<std::uint64_t, std::string> result = std::unexpected(std::string("no answer"));
  // rpc and result are captured by reference and live in this coroutine's frame, which is
  // suspended at the co_await below while the job runs. address is captured by copy.
  auto job = [&rpc, &result, address]() {
    auto balance = rpc.get_balance(address);
    if (balance)
      result = *balance;
    else
      result = std::unexpected(balance.error().to_string());
    return true;
  };
  // If the worker could not run the job, that error is returned instead of anything in result.
  auto ran = co_await vorn_service::run_blocking(*state.blocking, job);
  if (!ran) co_return std::unexpected(std::move(ran.error()));
  co_return result;
}

// with_names is true for token lists, which show symbol and name. Balance answers pass false and
// report only the mint, amount and decimals.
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

// Runs on a state the caller holds under a read guard. Each request kind is tried in turn, the
// first match answers, and any kind not matched here ends in "Unsupported request". Sends and
// swaps run here too, under that same read guard.
asio::awaitable<McpResponse> run_read(const ServiceState& state, const McpRequest& request) {
  using R = McpRequest;
  // Taken once so that every answer below, errors included, echoes the request's id.
  const std::string id = extract_request_id(request);

  if (auto* r = std::get_if<R::WalletReceive>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    co_return McpResponse{McpResponse::WalletAddress{
        id, w->public_address, std::string(vorn_wallet::network_debug_text(w->network))}};
  }
  if (auto* r = std::get_if<R::WalletSend>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    // The SOL amount text becomes lamports. If it does not parse, the raw text is quoted back in
    // the error.
    auto lamports = vorn_service::parse_sol_amount(r->amount);
    if (!lamports) co_return error(id, fmt::format("Invalid amount: {}", r->amount));
    // Copied because the request is const and send_sol takes the recipient by value.
    std::string recipient = r->recipient;
    auto sent = co_await state.send_sol(w->id, std::move(recipient), *lamports);
    // A failed send is still answered as a TransactionResult with success false and the service's
    // error, not as an MCP error.
    if (!sent) co_return McpResponse{McpResponse::TransactionResult{id, false, std::nullopt, std::move(sent.error())}};
    co_return McpResponse{McpResponse::TransactionResult{id, true, std::move(*sent), std::nullopt}};
  }
  // Each wallet's balance is asked from the chain one after another; with three wallets that is
  // three worker round trips in turn. If an RPC call fails, that wallet shows its stored balance
  // instead.
  if (std::holds_alternative<R::WalletList>(request.kind)) {
    auto wallets = co_await state.list_wallets();
    if (!wallets) co_return error(id, std::move(wallets.error()));
    McpResponse::WalletList list{id, {}};
    for (const auto& w : *wallets) {
      auto balance = co_await chain_balance(state, w);
      list.wallets.push_back(zere_zover::WalletInfo{zere_zover::short_id(w.id), w.name, w.public_address,
                                                    std::string(vorn_wallet::network_debug_text(w.network)),
                                                    zere_zover::sol_amount_text(balance.value_or(w.balance))});
    }
    co_return McpResponse{std::move(list)};
  }
  // With a token, that key is looked up. Without one, the first key in list order whose status at
  // `now` is Active is used. The same `now` feeds the status check and slk_info_data, so the two
  // agree.
  if (auto* r = std::get_if<R::GetSlkInfo>(&request.kind)) {
    std::optional<vorn_core::Slk> key;
    const auto now = vorn_codec::utc_now();
    if (!r->token.empty()) {
      auto found = co_await state.get_slk_by_token(r->token);
      if (!found) co_return error(id, std::move(found.error()));
      key = std::move(*found);
    } else {
      auto keys = co_await state.list_slks();
      if (!keys) co_return error(id, std::move(keys.error()));
      for (auto& k : *keys)
        if (vorn_core::status(k, now) == vorn_core::SlkStatus::Active) {
          key = std::move(k);
          break;
        }
    }
    // Finding no key is a normal answer with found false and no data, not an error.
    if (!key) co_return McpResponse{McpResponse::SlkInfo{id, false, std::nullopt}};
    co_return McpResponse{McpResponse::SlkInfo{id, true, zere_zover::slk_info_data(*key, now)}};
  }
  if (auto* r = std::get_if<R::WalletTokenList>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    auto tokens = co_await state.get_token_balances(w->id);
    if (!tokens) co_return error(id, std::move(tokens.error()));
    McpResponse::TokenList list{id, {}};
    for (const auto& t : *tokens) list.tokens.push_back(token_info(t, true));
    co_return McpResponse{std::move(list)};
  }
  if (auto* r = std::get_if<R::WalletTokenSend>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    // Copied out of the const request so they can be moved into send_token.
    std::string mint = r->mint, recipient = r->recipient, amount = r->amount;
    // The service reads the amount with the mint's own decimals.
    auto sent = co_await state.send_token(w->id, std::move(mint), std::move(recipient), std::move(amount));
    if (!sent)
      co_return McpResponse{
          // The mint is echoed whether the send succeeded or failed.
          McpResponse::TokenTransactionResult{id, false, std::nullopt, std::move(sent.error()), r->mint}};
    co_return McpResponse{McpResponse::TokenTransactionResult{id, true, std::move(*sent), std::nullopt, r->mint}};
  }
  if (auto* r = std::get_if<R::WalletDetails>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    co_return McpResponse{McpResponse::WalletDetails{id, w->name, zere_zover::short_id(w->id), w->public_address,
                                                     std::string(vorn_wallet::network_debug_text(w->network))}};
  }
  // A failed SOL balance makes the whole answer an error. A failed token lookup only leaves the
  // token list empty.
  if (auto* r = std::get_if<R::WalletBalance>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    auto balance = co_await chain_balance(state, *w);
    if (!balance) co_return error(id, "RPC error: " + balance.error());
    McpResponse::WalletBalance out{id, zere_zover::sol_amount_text(*balance), {}};
    auto tokens = co_await state.get_token_balances(w->id);
    if (tokens)
      for (const auto& t : *tokens) out.tokens.push_back(token_info(t, false));
    co_return McpResponse{std::move(out)};
  }
  if (auto* r = std::get_if<R::WalletTransactions>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    // The filter decides how many entries are fetched. The count returned is the number of records
    // after conversion.
    auto history = co_await state.get_transactions(w->id, zere_zover::history_limit(r->filter));
    if (!history) co_return error(id, std::move(history.error()));
    auto records = zere_zover::tx_records_from_history(*history);
    auto count = static_cast<std::uint32_t>(records.size());
    co_return McpResponse{McpResponse::WalletTransactions{id, std::move(records), count}};
  }
  if (std::holds_alternative<R::AddressBookList>(request.kind)) {
    // The address book is read straight from its database, and its error is given a prefix naming
    // the failed listing.
    auto rows = co_await state.address_book_db.list_all();
    if (!rows) co_return error(id, "Failed to list address book: " + rows.error().to_string());
    McpResponse::AddressBookEntries out{id, {}};
    for (auto& row : *rows) out.contacts.push_back({row.id, row.name, row.address, row.network, row.memo});
    co_return McpResponse{std::move(out)};
  }
  if (auto* r = std::get_if<R::AddressBookAdd>(&request.kind)) {
    std::string name = r->name, address = r->address, network = r->network;
    std::optional<std::string> memo = r->memo;
    auto added = co_await state.add_address_book_entry(std::move(name), std::move(address), std::move(network),
                                                       std::move(memo));
    if (!added) co_return error(id, std::move(added.error()));
    // The answer echoes the request's own fields, plus the id that the service gave the new entry.
    co_return McpResponse{McpResponse::AddressBookEntry{id, *added, r->name, r->address, r->network, r->memo}};
  }
  if (auto* r = std::get_if<R::WalletSwap>(&request.kind)) {
    auto w = co_await locate(state, id, r->wallet_name);
    if (!w) co_return std::move(w.error());
    std::optional<std::string> platform = r->platform;
    std::string input = r->input_mint, output = r->output_mint, amount = r->amount;
    auto swapped = co_await state.swap(w->id, std::move(platform), std::move(input), std::move(output),
                                       std::move(amount), r->slippage_bps);
    // The inputs are echoed in both outcomes. success and platform are set only when the swap
    // returned a signature.
    McpResponse::SwapResult out;
    out.request_id = id;
    out.input_mint = r->input_mint;
    out.output_mint = r->output_mint;
    out.input_amount = r->amount;
    if (swapped) {
      out.success = true;
      out.signature = std::move(*swapped);
      out.platform = r->platform;
    } else {
      out.error = std::move(swapped.error());
    }
    co_return McpResponse{std::move(out)};
  }
  co_return error(id, "Unsupported request");
}

}  // namespace

// RequestSlk is always refused here, pointing the agent to the human UIs. The connect, sessions
// and disconnect kinds are refused as unsupported over the relay. SlkRevoke takes a write guard,
// and every other kind runs through run_read under a read guard.
asio::awaitable<McpResponse> dispatch_approved(StateHandle state, McpRequest request) {
  using R = McpRequest;
  const std::string id = extract_request_id(request);
  if (std::holds_alternative<R::RequestSlk>(request.kind))
    co_return error(id, "SLK creation requires human approval. Use the TUI or Web UI to approve.");
  if (std::holds_alternative<R::WcConnect>(request.kind) || std::holds_alternative<R::WcSessions>(request.kind) ||
      std::holds_alternative<R::WcDisconnect>(request.kind))
    co_return error(id, fmt::format("Operation '{}' is not supported via relay", request_action_name(request)));

  if (auto* r = std::get_if<R::SlkRevoke>(&request.kind)) {
    std::optional<vorn_core::Slk> key;
    {
      auto guard = co_await state->read();
      std::string token = r->token;
      auto found = co_await guard->get_slk_by_token(std::move(token));
      if (!found) co_return error(id, std::move(found.error()));
      key = std::move(*found);
    }
    // An unknown token is answered as SlkRevoked with false and "SLK not found", not as an error
    // response.
    if (!key) co_return McpResponse{McpResponse::SlkRevoked{id, false, "SLK not found"}};
    // The key found under the read guard is revoked by its id. If revoke_slk fails, its error is
    // sent back in SlkRevoked.
    auto guard = co_await state->write();
    auto revoked = co_await guard->revoke_slk(key->id);
    if (!revoked) co_return McpResponse{McpResponse::SlkRevoked{id, false, std::move(revoked.error())}};
    co_return McpResponse{McpResponse::SlkRevoked{id, true, "SLK revoked"}};
  }

  // Everything that is not handled above runs under one read guard held for the whole of run_read.
  auto guard = co_await state->read();
  co_return co_await run_read(*guard, request);
}

}  // namespace dadur::agent_listener
