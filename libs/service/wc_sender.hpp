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

boost::asio::awaitable<bool> wc_actor_running(StateHandle state);

// None when the actor took the command; else kWcNotRunning, or "WC actor
// error: channel closed" when its queue is full or closed.
boost::asio::awaitable<std::optional<std::string>> send_wc_command(StateHandle state, zere_zover::WcCommand command);

}  // namespace vorn_service
