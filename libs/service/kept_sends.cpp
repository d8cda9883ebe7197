/*
 * Builds what interfaces show of a wallet's kept sends. sends_to_show reads them from the send
 * store, and kept_send_value and send_settled_event shape one record as JSON for a listing or a
 * settled-send event. Both shapes take their "text" from kept_send_text, so a listing and an event
 * word the same send alike.
 */
#include "service/kept_sends.hpp"

#include "core/landing.hpp"
#include "db/time_text.hpp"

namespace vorn_service {
namespace {

// An absent text becomes JSON null, so every key is present in the object whether or not the
// record has it.
vorn_json::Value optional_text(const std::optional<std::string>& text) {
  return text ? vorn_json::Value(*text) : vorn_json::Value();
}

}  // namespace

Op<std::vector<vorn_db::SendRecord>> sends_to_show(const Operations& ops, vorn_codec::Uuid wallet_id) {
  // The bound handed to shown_of_wallet: the current UTC time minus kLandedHold, written as time
  // text.
  const std::string settled_since = vorn_db::utc_text(vorn_codec::utc_now() - Operations::kLandedHold);
  const vorn_db::SendDb sends = ops.send_db();
  auto shown = co_await sends.shown_of_wallet(vorn_codec::to_string(wallet_id), settled_since);
  // A store failure is passed on as a StoreRequest error carrying the store's own message.
  if (!shown) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, shown.error().to_string()));
  co_return std::move(*shown);
}

std::string kept_send_text(const vorn_db::SendRecord& send) {
  // Unsure gets the may-have-landed wording and Landed a success with no error. Failed, and any
  // value outside the enum, fall through to the line after the switch, which uses the stored error
  // or else "Failed".
  switch (send.state) {
    case vorn_db::SendState::Unsure:
      return vorn_core::may_have_landed_text(send.signature, send.kind);
    case vorn_db::SendState::Landed:
      return vorn_core::settled_send_text(send.signature, send.kind, true, "");
    case vorn_db::SendState::Failed:
      break;
  }
  return vorn_core::settled_send_text(send.signature, send.kind, false, send.error.value_or("Failed"));
}

vorn_json::Value kept_send_value(const vorn_db::SendRecord& send) {
  vorn_json::Value value = vorn_json::Value::object();
  value.set("amount", optional_text(send.amount));
  value.set("command_id", optional_text(send.command_id));
  value.set("kind", send.kind);
  value.set("mint", optional_text(send.mint));
  value.set("recipient", optional_text(send.recipient));
  value.set("settled_at", optional_text(send.settled_at));
  value.set("signature", send.signature);
  value.set("state", std::string(vorn_db::stored_text(send.state)));
  value.set("text", kept_send_text(send));
  return value;
}

zere_zover::DaemonEvent send_settled_event(const vorn_db::SendRecord& send) {
  vorn_json::Value data = vorn_json::Value::object();
  data.set("command_id", optional_text(send.command_id));
  data.set("recipient", optional_text(send.recipient));
  data.set("signature", send.signature);
  data.set("state", std::string(vorn_db::stored_text(send.state)));
  data.set("text", kept_send_text(send));
  data.set("wallet_id", send.wallet_id);
  return zere_zover::DaemonEvent{zere_zover::DaemonEventType::SendSettled, std::move(data)};
}

}  // namespace vorn_service
