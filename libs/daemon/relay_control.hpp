// The relay-control task: owns the one running agent relay connection and
// starts or stops it on command. A Start always replaces a running connection.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "daemon/event_bus.hpp"
#include "service/relay_ops.hpp"
#include "service/state_handle.hpp"

namespace dadur {

inline constexpr std::size_t kRelayControlCapacity = 4;

using RelayControlChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, vorn_service::RelayControl)>;

// Runs one relay connection until it ends or is cancelled.
using RelayConnector =
    std::function<boost::asio::awaitable<void>(std::string url, vorn_service::StateHandle, EventSender)>;

// A non-blocking sender for the service state: false when the queue is full or closed.
vorn_service::RelayControlSender relay_control_sender(std::shared_ptr<RelayControlChannel> channel);

// Consumes commands until the channel closes or the task is cancelled. Run it
// on a strand: the connection it starts shares that strand.
boost::asio::awaitable<void> run_relay_control(std::shared_ptr<RelayControlChannel> commands,
                                               vorn_service::StateHandle state, EventSender events,
                                               RelayConnector connector);

// The relay WebSocket URL built from saved settings: base (the saved relay URL,
// else `default_ws_base`), secure web schemes turned into WebSocket ones, then
// "/v1/ws?secret=" and the secret.
std::string saved_relay_ws_url(const std::optional<std::string>& relay_url, std::string_view default_ws_base,
                               std::string_view secret);

}  // namespace dadur
