#include "web/daemon_call.hpp"

#include <utility>

#include "core/landing.hpp"
#include "telemetry/subscriber.hpp"
#include "web/envelope.hpp"

namespace vorn_web::api {

boost::asio::awaitable<std::expected<ziza_dodezi::DaemonClient, std::string>> connect(const WebState& state) {
  auto client = co_await ziza_dodezi::DaemonClient::connect(state.client_socket());
  if (!client) co_return std::unexpected("Failed to connect to daemon: " + client.error().to_string());
  co_return std::move(*client);
}

namespace {

// What the page says of an action whose answer was lost with the connection
// (a stop, a crash) after it may have reached the daemon: a send may have
// paid, a decision may stand; and, for a send, what it says once the daemon
// is back and lists no send under the command's id. None for the other actions.
struct LostAnswer {
  std::string text;
  std::optional<std::string> not_known;
};

LostAnswer lost_send(std::string_view what) {
  return {vorn_core::reply_lost_send_text(what), vorn_core::lost_send_not_known_text(what)};
}

std::optional<LostAnswer> lost_answer(const zere_zover::DaemonAction& action) {
  using A = zere_zover::DaemonAction;
  if (std::holds_alternative<A::WalletSend>(action.kind)) return lost_send("transfer");
  if (std::holds_alternative<A::WalletTokenSend>(action.kind)) return lost_send("token transfer");
  if (std::holds_alternative<A::WalletSwap>(action.kind)) return lost_send("swap");
  if (const auto* approve = std::get_if<A::ApproveRequest>(&action.kind))
    return LostAnswer{vorn_core::decision_not_known_text("Approval", approve->request_id), std::nullopt};
  if (const auto* deny = std::get_if<A::DenyRequest>(&action.kind))
    return LostAnswer{vorn_core::decision_not_known_text("Denial", deny->request_id), std::nullopt};
  return std::nullopt;
}

}  // namespace

boost::asio::awaitable<HttpReply> call_daemon(const WebState& state, zere_zover::DaemonAction action,
                                              PasswordPrompt prompt) {
  auto client = co_await connect(state);
  if (!client) co_return err(std::move(client.error()));
  std::optional<LostAnswer> if_lost = lost_answer(action);
  auto result = co_await client->request(std::move(action));
  if (result) co_return ok(std::move(*result));
  const auto& failure = result.error();
  if (prompt == PasswordPrompt::AsEnvelope && failure.kind == ziza_dodezi::DaemonClientError::Kind::PasswordRequired) {
    co_return password_required(failure.detail);
  }
  if (if_lost && failure.answer_may_be_lost())
    co_return answer_lost_reply(std::move(if_lost->text), std::move(if_lost->not_known), failure.command_id);
  co_return err(failure.to_string());
}

}  // namespace vorn_web::api
