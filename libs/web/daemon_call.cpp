#include "web/daemon_call.hpp"

#include <utility>

#include "core/landing.hpp"
#include "core/shell_word.hpp"
#include "telemetry/subscriber.hpp"
#include "web/envelope.hpp"

namespace vorn_web::api {

boost::asio::awaitable<std::expected<ziza_dodezi::DaemonClient, ConnectFailure>> connect(const WebState& state) {
  ziza_dodezi::ClientOptions options;
  options.reply_timeout = state.daemon_reply_limit;
  auto client = co_await ziza_dodezi::DaemonClient::connect(state.client_socket(), options);
  if (!client && !(state.database && ziza_dodezi::took_no_connection(client.error())))
    co_return std::unexpected(ConnectFailure{"Failed to connect to daemon: " + client.error().to_string(), std::nullopt});
  if (!state.database) co_return std::move(*client);
  // The daemon on the socket may have been replaced since the last call, by one
  // on another file; one that took no connection in time cannot say which.
  ziza_dodezi::ServedAnswer served;
  if (client)
    served = co_await ziza_dodezi::ask_served_database(*client);
  else
    served = ziza_dodezi::served_answer_of(std::unexpected(client.error()));
  auto same = ziza_dodezi::same_database(state.socket_dir, *state.database, served);
  if (!same)
    co_return std::unexpected(ConnectFailure{vorn_core::commands_on_lines(same.error().text), same.error().kind});
  co_return std::move(*client);
}

namespace {

// What the page says of an action whose answer was lost (the connection
// closed, or no answer came in time) after it may have reached the daemon: a
// send may have paid, a decision may stand; and, for a send, what it says once
// the daemon lists no send under the command's id. None for the other actions.
struct LostAnswer {
  std::string text;
  std::optional<std::string> not_known;
};

// What such an action is: a send (its name, "transfer"), or a decision
// ("Approval", "Denial") on a request, read before the action is handed over.
struct LostSubject {
  std::string what;
  std::optional<std::string> decided_request;
};

std::optional<LostSubject> lost_subject(const zere_zover::DaemonAction& action) {
  using A = zere_zover::DaemonAction;
  if (std::holds_alternative<A::WalletSend>(action.kind)) return LostSubject{"transfer", std::nullopt};
  if (std::holds_alternative<A::WalletTokenSend>(action.kind)) return LostSubject{"token transfer", std::nullopt};
  if (std::holds_alternative<A::WalletSwap>(action.kind)) return LostSubject{"swap", std::nullopt};
  if (const auto* approve = std::get_if<A::ApproveRequest>(&action.kind))
    return LostSubject{"Approval", approve->request_id};
  if (const auto* deny = std::get_if<A::DenyRequest>(&action.kind)) return LostSubject{"Denial", deny->request_id};
  return std::nullopt;
}

LostAnswer lost_answer(const LostSubject& subject, vorn_core::AnswerLost how) {
  if (subject.decided_request)
    return {vorn_core::decision_not_known_text(subject.what, *subject.decided_request, how), std::nullopt};
  return {vorn_core::reply_lost_send_text(subject.what, how), vorn_core::lost_send_not_known_text(subject.what)};
}

}  // namespace

boost::asio::awaitable<HttpReply> call_daemon(const WebState& state, zere_zover::DaemonAction action,
                                              PasswordPrompt prompt) {
  auto client = co_await connect(state);
  if (!client) co_return err(std::move(client.error().text));
  const std::optional<LostSubject> subject = lost_subject(action);
  auto result = co_await client->request(std::move(action));
  if (result) co_return ok(std::move(*result));
  const auto& failure = result.error();
  if (prompt == PasswordPrompt::AsEnvelope && failure.kind == ziza_dodezi::DaemonClientError::Kind::PasswordRequired) {
    co_return password_required(failure.detail);
  }
  if (subject && failure.answer_may_be_lost()) {
    LostAnswer said = lost_answer(*subject, failure.how_lost());
    co_return answer_lost_reply(std::move(said.text), std::move(said.not_known), failure.command_id);
  }
  co_return err(failure.to_string());
}

}  // namespace vorn_web::api
