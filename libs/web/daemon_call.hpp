// One API call = one fresh daemon connection, one action, one envelope.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/connection.hpp"
#include "proto/daemon_action.hpp"
#include "web/http_types.hpp"
#include "web/web_state.hpp"

namespace vorn_web::api {

// A client on the state's socket, or "Failed to connect to daemon: " and the failure.
boost::asio::awaitable<std::expected<ziza_dodezi::DaemonClient, std::string>> connect(const WebState& state);

// How a route shows the daemon's request for a wallet password.
enum class PasswordPrompt { AsError, AsEnvelope };

// Connects, sends the action, waits for its reply and builds the envelope; the
// connection is closed before the answer leaves.
boost::asio::awaitable<HttpReply> call_daemon(const WebState& state, zere_zover::DaemonAction action,
                                              PasswordPrompt prompt = PasswordPrompt::AsError);

}  // namespace vorn_web::api
