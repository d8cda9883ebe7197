// Shared steps of the client action handlers: reply shapes, the small reply
// objects (members in byte order of their keys) and wallet resolution.
#pragma once

#include <expected>
#include <map>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "daemon/client_listener.hpp"
#include "json/value.hpp"
#include "service/operations.hpp"
#include "proto/daemon_action.hpp"
#include "wallet/wallet_types.hpp"

namespace dadur::client_listener {

using zere_zover::DaemonAction;
using zere_zover::DaemonResponse;
using Reply = boost::asio::awaitable<DaemonResponse>;

// A small reply object; std::map keeps the keys in byte order.
vorn_json::Value reply_object(std::map<std::string, vorn_json::Value> members);

inline DaemonResponse ok(std::string id, vorn_json::Value data) {
  return zere_zover::ok_response(std::move(id), std::move(data));
}

// A failed operation that opened a wallet's secrets with a password: a
// password that did not open them is coded as such, its text unchanged.
inline DaemonResponse secrets_err_response(std::string id, const vorn_service::ServiceError& e) {
  using K = vorn_service::ServiceErrorKind;
  const bool refused = e.kind == K::WrongPassword || e.kind == K::Decrypt;
  return zere_zover::error_response(std::move(id), e.to_string(),
                                    refused ? std::optional(zere_zover::DaemonErrorCode::WrongPassword) : std::nullopt);
}

// The wallet a query text names (exact name or id prefix, newest first), or
// the error response to give.
boost::asio::awaitable<std::expected<vorn_wallet::Wallet, DaemonResponse>> resolve_wallet(
    const vorn_service::Operations& ops, const std::string& id, const std::string& query);

}  // namespace dadur::client_listener
