// Client actions on short-lived keys, agent requests, contacts and pairings.
#include "daemon/dispatch_handlers.hpp"

#include <atomic>
#include <cctype>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "codec/uuid.hpp"
#include "core/landing.hpp"
#include "core/slk_status.hpp"
#include "core/slk_usage.hpp"
#include "daemon/agent_listener.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "wallet/solana_tx.hpp"
#include "proto/daemon_records.hpp"
#include "proto/request_outcome.hpp"
#include "service/approval.hpp"
#include "service/approval_hold.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::client_listener {

using vorn_json::Value;

namespace {

Value text_list(const std::vector<std::string>& items) {
  Value list = Value::array();
  for (const auto& item : items) list.push(Value(item));
  return list;
}

Value uuid_list(const std::vector<vorn_codec::Uuid>& ids) {
  Value list = Value::array();
  for (const auto& id : ids) list.push(Value(vorn_codec::to_string(id)));
  return list;
}

// A Solana contact's address must be one a transfer can go to: checked before
// it is stored, so a typo never becomes a recipient picked from the book.
std::optional<std::string> contact_address_problem(const std::string& address, const std::string& network) {
  std::string net = network;
  for (auto& c : net) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (net != "solana" && net != "sol") return std::nullopt;
  auto key = vorn_wallet::parse_pubkey(address);
  if (key) return std::nullopt;
  return "Invalid Solana address: " + key.error();
}

// The newest key whose lower-case id text starts with `prefix`.
std::optional<vorn_core::Slk> key_by_prefix(std::vector<vorn_core::Slk>& keys, const std::string& prefix) {
  for (auto& k : keys)
    if (vorn_codec::to_string(k.id).starts_with(prefix)) return std::move(k);
  return std::nullopt;
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkCreate& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  vorn_service::CreateSlkParams p;
  p.name = a.name;
  for (const auto& text : a.wallet_ids)
    if (auto parsed = vorn_codec::parse_uuid(text)) p.wallet_ids.push_back(*parsed);
  p.all_wallets = a.all_wallets;
  // A negative duration cannot make a usable key; the service refuses zero.
  p.duration_secs = a.duration_secs > 0 ? static_cast<std::uint64_t>(a.duration_secs) : 0;
  p.permissions = {.can_balance = a.can_balance,
                   .can_receive = a.can_receive,
                   .can_send = a.can_send,
                   .can_sign = a.can_sign,
                   .can_send_tokens = a.can_send_tokens,
                   .allowed_tokens = a.allowed_tokens,
                   .denied_tokens = a.denied_tokens,
                   .can_swap = a.can_swap};
  p.constraints.max_amount_per_tx = a.max_amount_per_tx;
  p.constraints.total_amount = a.total_amount;
  p.constraints.whitelist = a.whitelist;
  for (const auto& [mint, c] : a.token_constraints)
    p.constraints.token_constraints[mint] =
        vorn_core::TokenConstraints{c.max_amount_per_tx, c.total_budget, "0", c.recipient_whitelist};
  p.constraints.max_slippage_bps = a.max_slippage_bps;
  p.fallback_to_approval = a.fallback_to_approval;
  p.all_addresses = a.all_addresses;
  auto key = co_await ops.create_slk(std::move(p));
  if (!key) co_return err_response(id, key.error().to_string());
  co_return ok(id, reply_object({
                       {"id", Value(vorn_codec::to_string(key->id))},
                       {"name", Value(key->name)},
                       {"token", Value(key->token)},
                       {"valid_until", Value(zere_zover::reply_time_text(key->valid_until))},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkList&) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto keys = co_await ops.list_slks();
  if (!keys) co_return err_response(id, keys.error().to_string());
  const auto now = vorn_codec::utc_now();
  Value list = Value::array();
  for (const auto& k : *keys) list.push(zere_zover::to_value(zere_zover::slk_response(k, now)));
  co_return ok(id, std::move(list));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkDetails& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto keys = co_await ops.list_slks();
  if (!keys) co_return err_response(id, keys.error().to_string());
  auto key = key_by_prefix(*keys, a.slk_id);
  if (!key) co_return err_response(id, "SLK '" + a.slk_id + "' not found");
  const auto& p = key->permissions;
  // Every limit the key carries and what it has spent: the human reads a
  // key's reach here, not only its permission flags.
  vorn_core::SlkConstraints limits = key->constraints;
  for (auto& [mint, t] : limits.token_constraints)
    if (t.amount_used.empty()) t.amount_used.assign(1, '0');
  Value token_lists = reply_object({{"allowed_tokens", text_list(p.allowed_tokens)},
                                    {"denied_tokens", text_list(p.denied_tokens)}});
  co_return ok(id, reply_object({
                       {"amount_used", Value(key->amount_used.empty() ? std::string("0") : key->amount_used)},
                       {"constraints", vorn_core::to_value(limits)},
                       {"fallback_to_approval", Value(key->fallback_to_approval)},
                       {"tokens", std::move(token_lists)},
                       {"id", Value(vorn_codec::to_string(key->id))},
                       {"name", Value(key->name)},
                       {"status", Value(vorn_core::to_string(vorn_core::status(*key, vorn_codec::utc_now())))},
                       {"valid_from", Value(zere_zover::reply_time_text(key->valid_from))},
                       {"valid_until", Value(zere_zover::reply_time_text(key->valid_until))},
                       {"wallet_ids", uuid_list(key->wallet_ids)},
                       {"permissions", reply_object({
                                           {"can_balance", Value(p.can_balance)},
                                           {"can_receive", Value(p.can_receive)},
                                           {"can_send", Value(p.can_send)},
                                           {"can_sign", Value(p.can_sign)},
                                           {"can_send_tokens", Value(p.can_send_tokens)},
                                           {"can_swap", Value(p.can_swap)},
                                       })},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkRevoke& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto key_id = vorn_codec::parse_uuid(a.slk_id);
  if (!key_id) co_return err_response(id, "Invalid SLK ID: " + key_id.error());
  auto done = co_await ops.revoke_slk(*key_id);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"revoked", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkDelete& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto key_id = vorn_codec::parse_uuid(a.slk_id);
  if (!key_id) co_return err_response(id, "Invalid SLK ID: " + key_id.error());
  auto done = co_await ops.delete_slk(*key_id);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"deleted", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::SlkUsageHistory& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  std::optional<vorn_codec::Uuid> key_id;
  if (auto parsed = vorn_codec::parse_uuid(a.slk_id)) {
    key_id = *parsed;
  } else if (auto keys = co_await ops.list_slks()) {
    if (auto key = key_by_prefix(*keys, a.slk_id)) key_id = key->id;
  }
  if (!key_id) co_return err_response(id, "SLK '" + a.slk_id + "' not found");
  auto usage = co_await ops.get_slk_usage_history(*key_id);
  if (!usage) co_return err_response(id, usage.error().to_string());
  Value list = Value::array();
  for (const auto& u : *usage) list.push(vorn_core::to_value(u));
  co_return ok(id, std::move(list));
}

namespace {

// Keeps the execution's outcome with the request; what the request holds
// afterwards: the chain's word when it came first (the execution's own answer,
// a late "may have landed", does not replace it). A failure to keep it is
// logged: the agent and the human have the execution's outcome then.
boost::asio::awaitable<zere_zover::ExecutionOutcome> record_outcome(const ClientContext& ctx,
                                                                    const std::string& request_id,
                                                                    const zere_zover::ExecutionOutcome& outcome) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  // Named, not temporaries: g++ 12 destroys temporaries of a co_await twice.
  std::string id = request_id;
  vorn_db::RequestOutcome kept = outcome;
  auto stored = co_await ops.request_db().record_outcome(std::move(id), std::move(kept));
  if (!stored) {
    vorn_telemetry::warn(kLogTarget, "Could not keep the outcome of an approved request: " + stored.error().to_string());
    co_return outcome;
  }
  co_return std::move(*stored);
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::ApproveRequest& a) {
  // The decision and the removal from the parked table happen once, under the
  // write guard; the execution runs without a guard.
  std::string request_id = a.request_id;
  auto decided = co_await vorn_service::decide_agent_request(ctx.state, std::move(request_id),
                                                             vorn_service::Decision::Approve);
  if (!decided) co_return err_response(id, decided.error().to_string());
  zere_zover::McpRequest request = decided->request;
  // Approving a card that names an earlier same payment pays again knowingly;
  // one kept since the card looked was never shown, and holds it.
  vorn_service::HoldSeen card{vorn_service::earlier_send_on_card(decided->details),
                              std::move(decided->earlier_sends_looked_at)};
  auto response = co_await agent_listener::dispatch_approved(ctx.state, std::move(request), std::move(card));
  // "Approved" alone must never read as success: the outcome stays with the
  // request, goes to every client, and answers this approval.
  zere_zover::ExecutionOutcome outcome = zere_zover::execution_outcome(response);
  // The stored request shows the transaction it caused.
  const std::optional<std::string> paid = agent_listener::signature_of(response);
  if (paid) {
    auto ops = co_await vorn_service::Operations::open(ctx.state);
    std::string signature = *paid;
    if (auto recorded = co_await ops.record_signature(a.request_id, std::move(signature)); !recorded)
      vorn_telemetry::warn(kLogTarget, recorded.error().to_string());
  }
  // Its agent counts as answered only once its connection wrote the answer
  // (the agent listener keeps that); one that had gone never hears of this
  // payment, and a repeat of it is held.
  const vorn_service::Handed handed = decided->reply.hand_over(std::move(response));
  switch (handed) {
    case vorn_service::Handed::ToReceiver:
    case vorn_service::Handed::AnsweredBefore:
      break;
    case vorn_service::Handed::NobodyWaits:
      if (paid) co_await agent_listener::keep_answer_unheard(ctx.state, *paid);
      break;
  }
  // Every interface shows what the request holds; the agent had its own answer.
  outcome = co_await record_outcome(ctx, a.request_id, outcome);
  if (ctx.events) ctx.events->send(zere_zover::request_resolved_event(a.request_id, "Approved", outcome));
  co_return ok(id, zere_zover::to_value(zere_zover::ApprovalResponse{true, outcome, a.request_id}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::DenyRequest& a) {
  std::string request_id = a.request_id;
  auto decided = co_await vorn_service::decide_agent_request(ctx.state, std::move(request_id),
                                                             vorn_service::Decision::Deny);
  if (!decided) co_return err_response(id, decided.error().to_string());
  decided->reply.send(agent_listener::mcp_error(a.request_id, "Request denied by user"));
  if (ctx.events) ctx.events->send(zere_zover::request_resolved_event(a.request_id, "Denied", std::nullopt));
  co_return ok(id, reply_object({{"denied", Value(true)}, {"request_id", Value(a.request_id)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::DeleteRequest& a) {
  // A request that still waits is withdrawn (its agent is denied) before its
  // row goes; its id is never used again.
  std::string request_id = a.request_id;
  auto withdrawn = co_await vorn_service::delete_agent_request(ctx.state, std::move(request_id));
  if (!withdrawn) co_return err_response(id, withdrawn.error().to_string());
  if (*withdrawn && ctx.events)
    ctx.events->send(zere_zover::request_resolved_event(a.request_id, "Denied", std::nullopt));
  co_return ok(id, reply_object({{"deleted", Value(true)}}));
}

namespace {

// An approved transfer that may have landed, to be asked of the chain.
struct UnsureOutcome {
  std::string request_id;
  vorn_codec::Uuid wallet_id;
  std::string signature;
};

// One check at a time in this process: a list read often never piles up
// questions to a slow node.
std::atomic<bool> settling{false};

// Asked after the list is answered, so a slow node never holds the list up;
// each answer is kept with its request and told to every client.
boost::asio::awaitable<void> settle_unsure(StateHandle state, EventSender events, std::vector<UnsureOutcome> unsure) {
  struct Done {
    ~Done() { settling = false; }
  } done;
  auto ops = co_await vorn_service::Operations::open(state);
  for (auto& u : unsure) {
    std::string request_id = u.request_id;
    auto settled = co_await ops.settle_unsure_outcome(std::move(request_id), u.wallet_id, std::move(u.signature));
    if (!settled) {
      vorn_telemetry::warn(kLogTarget, "Could not ask the chain about a transfer that may have landed: " +
                                           settled.error().to_string(), {{"request_id", u.request_id}});
      continue;
    }
    if (*settled && events) events->send(zere_zover::request_resolved_event(u.request_id, "Approved", **settled));
  }
}

// The approved transfer a listed request made that may have landed, with the
// wallet it was pinned to.
std::optional<UnsureOutcome> unsure_outcome(const zere_zover::RequestResponse& record) {
  if (!record.outcome || !vorn_core::may_have_landed(*record.outcome) || !record.outcome->signature) return std::nullopt;
  const Value* wallet = record.details ? record.details->find("wallet_id") : nullptr;
  if (!wallet || !wallet->is_string()) return std::nullopt;
  auto wallet_id = vorn_codec::parse_uuid(wallet->as_string());
  if (!wallet_id) return std::nullopt;
  return UnsureOutcome{record.id, *wallet_id, *record.outcome->signature};
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::ListRequests&) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto rows = co_await ops.list_requests();
  if (!rows) co_return err_response(id, rows.error().to_string());
  auto outcomes = co_await ops.request_db().list_outcomes();
  if (!outcomes) co_return err_response(id, "Failed to list requests: " + outcomes.error().to_string());
  auto shown = co_await ops.request_db().list_shown();
  if (!shown) co_return err_response(id, "Failed to list requests: " + shown.error().to_string());
  // The parked table is read under a short guard, after the store's work.
  auto parked = co_await vorn_service::parked_request_details(ctx.state);
  Value list = Value::array();
  std::vector<UnsureOutcome> unsure;
  for (const auto& r : *rows) {
    zere_zover::RequestResponse record{r.id, r.action, r.description, std::string(vorn_db::name_text(r.status)),
                                       r.received_at, r.decided_at, r.tx_signature, std::nullopt, std::nullopt};
    if (auto it = outcomes->find(r.id); it != outcomes->end())
      record.outcome = it->second;
    const auto kept = shown->find(r.id);
    // What the human is asked to approve, from the parked request while it
    // waits, and as it was kept once decided: a decision does not erase it.
    if (auto waiting = parked.find(r.id); waiting != parked.end()) {
      record.details = std::move(waiting->second);
      co_await vorn_service::refresh_earlier_send(ops, *record.details);
    } else if (kept != shown->end() && kept->second.details) {
      if (auto parsed = vorn_json::parse(*kept->second.details)) record.details = std::move(*parsed);
    }
    if (auto u = unsure_outcome(record)) unsure.push_back(std::move(*u));
    Value entry = zere_zover::to_value(record);
    if (kept != shown->end() && kept->second.closed_reason)
      entry.set("closed_reason", Value(*kept->second.closed_reason));
    vorn_json::sort_keys(entry);
    list.push(std::move(entry));
  }
  if (!unsure.empty() && !settling.exchange(true)) {
    boost::asio::co_spawn(co_await boost::asio::this_coro::executor,
                          settle_unsure(ctx.state, ctx.events, std::move(unsure)), boost::asio::detached);
  }
  co_return ok(id, std::move(list));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::AddressBookList&) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto rows = co_await ops.list_contacts();
  if (!rows) co_return err_response(id, rows.error().to_string());
  Value list = Value::array();
  for (const auto& r : *rows)
    list.push(zere_zover::to_value(zere_zover::AddressBookResponse{r.id, r.name, r.address, r.network, r.memo}));
  co_return ok(id, std::move(list));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::AddressBookAdd& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  std::string name = a.name, address = a.address, network = a.network.value_or("solana");
  if (auto problem = contact_address_problem(address, network)) co_return err_response(id, std::move(*problem));
  std::optional<std::string> memo = a.memo;
  auto added = co_await ops.add_address_book_entry(std::move(name), std::move(address), std::move(network),
                                                      std::move(memo));
  if (!added) co_return err_response(id, added.error().to_string());
  co_return ok(id, reply_object({{"id", Value(*added)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::AddressBookUpdate& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  std::string name = a.name, address = a.address, network = a.network.value_or("solana");
  if (auto problem = contact_address_problem(address, network)) co_return err_response(id, std::move(*problem));
  std::optional<std::string> memo = a.memo;
  auto done = co_await ops.update_address_book_entry(a.id, std::move(name), std::move(address),
                                                        std::move(network), std::move(memo));
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"updated", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::AddressBookDelete& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto done = co_await ops.delete_address_book_entry(a.id);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"deleted", Value(true)}}));
}

}  // namespace dadur::client_listener
