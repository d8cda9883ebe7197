// Client actions of WalletConnect: pairing, the human's decision on a DApp's
// session proposal, the stored sessions and disconnecting. Commands go to the
// actor without waiting for room: a full queue means the actor is not keeping
// up, and the state guard must not be held while waiting on it.
#include "daemon/dispatch_handlers.hpp"

#include <algorithm>
#include <optional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "db/wc_session_db.hpp"
#include "proto/daemon_records.hpp"
#include "service/operations.hpp"
#include "service/wc_sender.hpp"
#include "wc/chain_id.hpp"
#include "wc/pairing.hpp"

namespace dadur::client_listener {

using vorn_json::Value;
namespace cmd = zere_zover::wc_command;
namespace asio = boost::asio;

namespace {

// The actor answers a decision after one or two relay round trips.
constexpr std::chrono::seconds kWcDecisionWait{30};

using Outcome = asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<std::string>)>;

// A reply for the actor that lands on `outcome`.
cmd::Reply reply_into(const std::shared_ptr<Outcome>& outcome) {
  return cmd::Reply([outcome](std::optional<std::string> failure) {
    outcome->try_send(boost::system::error_code{}, std::move(failure));
  });
}

// The actor's outcome of a decision, or the text to answer: a success is
// reported only once the actor has carried the decision out.
asio::awaitable<std::optional<std::string>> await_outcome(const std::shared_ptr<Outcome>& outcome) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, kWcDecisionWait);
  auto first = co_await (outcome->async_receive(asio::as_tuple(asio::use_awaitable)) ||
                         timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (first.index() == 1) co_return std::string("WalletConnect did not answer in time");
  auto [ec, failure] = std::get<0>(std::move(first));
  if (ec) co_return std::string("WalletConnect actor stopped");
  co_return failure;
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcConnect& a) {
  // "Pairing initiated" is answered only for a link that can pair; the parser's
  // own text is not repeated, since it may quote the link's key.
  auto link = vorn_wc::parse_pairing_uri(a.uri);
  if (!link)
    co_return err_response(id, "Invalid WalletConnect link: it must look like wc:<topic>@2?relay-protocol=irn&symKey=<key>. "
                               "Copy the whole link from the DApp.");
  if (vorn_wc::is_pairing_expired(*link))
    co_return err_response(id, "This WalletConnect link has expired: ask the DApp for a new one.");
  // Named first: g++ 12 destroys a braced temporary inside co_await twice.
  cmd::Pair pair{a.uri};
  auto failed = co_await vorn_service::send_wc_command(ctx.state, std::move(pair));
  if (failed) co_return err_response(id, std::move(*failed));
  co_return ok(id, reply_object({{"status", Value("pairing initiated")}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcDisconnect& a) {
  cmd::Disconnect disconnect{a.topic};
  auto failed = co_await vorn_service::send_wc_command(ctx.state, std::move(disconnect));
  if (failed) co_return err_response(id, std::move(*failed));
  co_return ok(id, reply_object({{"disconnected", Value(true)}}));
}

// The address and chain are the stored wallet's own, so a client cannot grant
// a DApp an account that is not one of this daemon's wallets.
Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcApproveProposal& a) {
  const bool running = co_await vorn_service::wc_actor_running(ctx.state);
  if (!running) co_return err_response(id, std::string(vorn_service::kWcNotRunning));
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto wallet = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!wallet) co_return std::move(wallet.error());
  if (wallet->network != vorn_wallet::Network::Solana)
    co_return err_response(id, "Wallet '" + a.wallet_id + "' is not a Solana wallet");
  // The chain of the network its transfers use: its own cluster, else the
  // configured default (a wallet without a cluster is not always on devnet).
  std::string chain_id =
      vorn_wc::wallet_cluster_to_chain_id(std::string(vorn_config::text_form(ops.network_of(*wallet).network)));
  auto outcome = std::make_shared<Outcome>(co_await asio::this_coro::executor, 1);
  cmd::ApproveProposal approve{vorn_codec::to_string(wallet->id), wallet->public_address, chain_id, a.proposal_id,
                               reply_into(outcome)};
  auto refused = co_await vorn_service::send_wc_command(ctx.state, std::move(approve));
  if (refused) co_return err_response(id, std::move(*refused));
  // The actor takes the proposal out of its table whatever follows.
  if (ctx.wc_proposals) ctx.wc_proposals->remove(a.proposal_id);
  if (auto failed = co_await await_outcome(outcome))
    co_return err_response(id, "Failed to approve proposal: " + *failed);
  co_return ok(id, reply_object({{"approved", Value(true)},
                                 {"chain_id", Value(std::move(chain_id))},
                                 {"wallet_address", Value(wallet->public_address)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcRejectProposal& a) {
  auto outcome = std::make_shared<Outcome>(co_await asio::this_coro::executor, 1);
  cmd::RejectProposal reject{a.proposal_id, reply_into(outcome)};
  auto refused = co_await vorn_service::send_wc_command(ctx.state, std::move(reject));
  if (refused) co_return err_response(id, std::move(*refused));
  if (ctx.wc_proposals) ctx.wc_proposals->remove(a.proposal_id);
  if (auto failed = co_await await_outcome(outcome))
    co_return err_response(id, "Failed to reject proposal: " + *failed);
  co_return ok(id, reply_object({{"rejected", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcProposalList&) {
  const bool running = co_await vorn_service::wc_actor_running(ctx.state);
  if (!running) co_return err_response(id, std::string(vorn_service::kWcNotRunning));
  co_return ok(id, ctx.wc_proposals ? ctx.wc_proposals->list() : Value::array());
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WcSessionList&) {
  const bool running = co_await vorn_service::wc_actor_running(ctx.state);
  if (!running) co_return err_response(id, std::string(vorn_service::kWcNotRunning));
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  vorn_db::WcSessionDb store(ops.request_db().pool());
  auto rows = co_await store.list_active();
  if (!rows) co_return err_response(id, "Failed to list WalletConnect sessions: " + rows.error().to_string());
  Value list = Value::array();
  for (const auto& row : *rows) {
    zere_zover::WcSessionData s{row.topic,
                                row.peer_name,
                                row.peer_url,
                                row.wallet_address,
                                static_cast<std::uint64_t>(std::max<std::int64_t>(row.expiry, 0)),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(row.created_at, 0))};
    list.push(zere_zover::to_value(s));
  }
  co_return ok(id, std::move(list));
}

}  // namespace dadur::client_listener
