// The way to the WalletConnect actor: the sender the state holds while an
// actor serves it. A send never waits for room, so it runs under the state's
// short read guard.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "proto/wc_command.hpp"
#include "service/state_handle.hpp"

namespace vorn_service {

// Non-blocking send on a bounded channel: false when it is full or closed.
using WcCommandSender = std::function<bool(zere_zover::WcCommand)>;

inline constexpr std::string_view kWcNotRunning = "WalletConnect actor not running";
// The actor connects to the relay once, when the daemon starts, and ends when
// that fails or the connection is lost: the human learns what to do about it.
inline constexpr std::string_view kWcRelayGone =
    "WalletConnect is not connected: the relay could not be reached when the daemon started, or the connection "
    "to it was lost. Nothing was sent to the DApp. Check the network connection and the relay address, then "
    "restart the daemon to connect again.";

boost::asio::awaitable<bool> wc_actor_running(StateHandle state);

// None when the actor took the command; else kWcNotRunning, or kWcRelayGone
// when its queue is closed (or full).
boost::asio::awaitable<std::optional<std::string>> send_wc_command(StateHandle state, zere_zover::WcCommand command);

}  // namespace vorn_service
