// One API call = one fresh daemon connection, one action, one envelope.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "client/connection.hpp"
#include "client/served_database.hpp"
#include "proto/daemon_action.hpp"
#include "web/http_types.hpp"
#include "web/web_state.hpp"

namespace vorn_web::api {

// Why a call has no daemon connection.
struct ConnectFailure {
  // "Failed to connect to daemon: " and the failure; or, beside a daemon that is
  // not this interface's, the refusal naming both files, its way out on a line of its own.
  std::string text;
  // Why a daemon that answered is not used; none when none answered.
  std::optional<ziza_dodezi::DatabaseRefusal::Kind> refused;
};

// A client on the state's socket, kept only when its daemon serves the
// state's database (asked on that very connection, before anything else).
boost::asio::awaitable<std::expected<ziza_dodezi::DaemonClient, ConnectFailure>> connect(const WebState& state);

// How a route shows the daemon's request for a wallet password.
enum class PasswordPrompt { AsError, AsEnvelope };

// Connects, sends the action, waits for its reply and builds the envelope; the
// connection is closed before the answer leaves.
boost::asio::awaitable<HttpReply> call_daemon(const WebState& state, zere_zover::DaemonAction action,
                                              PasswordPrompt prompt = PasswordPrompt::AsError);

}  // namespace vorn_web::api
