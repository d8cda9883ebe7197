/*
 * Builds and refreshes the earlier-send member of a request's approval details. For a SOL or token
 * transfer, payment_of rebuilds the payment as the hold compares it, and send_held_by looks for an
 * earlier send it matches. card_member records that send's signature, whether it landed, and its
 * text. earlier_send_on_card reads the signature back from stored details, and
 * refresh_earlier_send updates the member from the send store's current state.
 */
#include "service/approval_hold.hpp"

#include "core/landing.hpp"
#include "service/amounts.hpp"
#include "service/operations.hpp"
#include "service/send_hold.hpp"

namespace vorn_service {
namespace {

vorn_json::Value card_member(const std::string& signature, bool landed) {
  vorn_json::Value earlier = vorn_json::Value::object();
  earlier.set("landed", landed);
  earlier.set("signature", signature);
  earlier.set("text", vorn_core::earlier_send_card_text(signature, landed));
  return earlier;
}

// What the transfer pays, as the hold compares it; none for other requests.
boost::asio::awaitable<std::optional<Operations::PreparedTransfer>> payment_of(const Operations& ops,
                                                                              const zere_zover::McpRequest& request) {
  using R = zere_zover::McpRequest;
  if (const auto* send = std::get_if<R::WalletSend>(&request.kind)) {
    auto wallet_id = vorn_codec::parse_uuid(send->wallet_name);
    auto lamports = parse_sol_amount(send->amount);
    // A wallet name that is not a UUID, or an amount that does not parse, gives no payment, so the
    // card simply has no earlier send rather than an error.
    if (!wallet_id || !lamports) co_return std::nullopt;
    Operations::PreparedTransfer payment;
    payment.wallet.id = *wallet_id;
    payment.recipient = send->recipient;
    payment.raw_amount = *lamports;
    co_return payment;
  }
  if (const auto* send = std::get_if<R::WalletTokenSend>(&request.kind)) {
    auto wallet_id = vorn_codec::parse_uuid(send->wallet_name);
    if (!wallet_id) co_return std::nullopt;
    // Its raw amount needs the mint's decimals, asked of the chain.
    auto prepared = co_await ops.prepare_token_send(*wallet_id, send->mint, send->recipient, send->amount);
    if (!prepared) co_return std::nullopt;
    co_return std::move(*prepared);
  }
  co_return std::nullopt;
}

}  // namespace

boost::asio::awaitable<vorn_json::Value> earlier_send_for_card(const StateHandle& state,
                                                               const zere_zover::McpRequest& request) {
  auto ops = co_await Operations::open(state);
  auto payment = co_await payment_of(ops, request);
  if (!payment) co_return vorn_json::Value();
  const HoldSeen nothing_shown;
  auto earlier = co_await send_held_by(ops, *payment, nothing_shown);
  // A failed lookup and no matching send both give a null value, which leaves the details without
  // the member.
  if (!earlier || !*earlier) co_return vorn_json::Value();
  co_return card_member((*earlier)->signature, (*earlier)->state == vorn_db::SendState::Landed);
}

boost::asio::awaitable<void> refresh_earlier_send(const Operations& ops, vorn_json::Value& details) {
  auto signature = earlier_send_on_card(details);
  if (!signature) co_return;
  const vorn_db::SendDb sends = ops.send_db();
  auto kept = co_await sends.find(*signature);
  if (!kept || !*kept) co_return;
  auto& members = details.members();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->key != kEarlierSendMember) continue;
    // Unsure keeps the member as stored, Landed rewrites it with landed set to true, and Failed
    // removes it. Only the first member with this key is handled, and the coroutine returns right
    // after, so the iterator is never used after the erase.
    switch ((*kept)->state) {
      case vorn_db::SendState::Unsure:
        break;
      case vorn_db::SendState::Landed:
        it->value = card_member(*signature, true);
        break;
      case vorn_db::SendState::Failed:
        members.erase(it);  // it never paid: nothing to pay again
        break;
    }
    co_return;
  }
}

std::optional<std::string> earlier_send_on_card(const vorn_json::Value& details) {
  // Details that are not an object, a missing or non-object member, or a signature that is not a
  // string all give none.
  const vorn_json::Value* earlier = details.is_object() ? details.find(kEarlierSendMember) : nullptr;
  const vorn_json::Value* signature = earlier && earlier->is_object() ? earlier->find("signature") : nullptr;
  if (!signature || !signature->is_string()) return std::nullopt;
  return signature->as_string();
}

}  // namespace vorn_service
