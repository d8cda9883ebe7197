#include "web/daemon_call.hpp"

#include <utility>

#include "telemetry/subscriber.hpp"
#include "web/envelope.hpp"

namespace vorn_web::api {

boost::asio::awaitable<std::expected<ziza_dodezi::DaemonClient, std::string>> connect(const WebState& state) {
  auto client = co_await ziza_dodezi::DaemonClient::connect(state.client_socket());
  if (!client) co_return std::unexpected("Failed to connect to daemon: " + client.error().to_string());
  co_return std::move(*client);
}

boost::asio::awaitable<HttpReply> call_daemon(const WebState& state, zere_zover::DaemonAction action,
                                              PasswordPrompt prompt) {
  auto client = co_await connect(state);
  if (!client) co_return err(std::move(client.error()));
  auto result = co_await client->request(std::move(action));
  if (result) co_return ok(std::move(*result));
  const auto& failure = result.error();
  if (prompt == PasswordPrompt::AsEnvelope && failure.kind == ziza_dodezi::DaemonClientError::Kind::PasswordRequired) {
    co_return password_required(failure.detail);
  }
  co_return err(failure.to_string());
}

}  // namespace vorn_web::api
