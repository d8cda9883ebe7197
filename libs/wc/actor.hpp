// The WalletConnect actor: the one daemon task that owns the relay connection,
// the session manager and the stored sessions. The daemon talks to it through
// two bounded channels only: commands in, events out.
//
// Ending the actor: close the command channel (every pending command is
// dropped). The actor also ends when the relay connection closes, when it
// cannot connect at start, or when the event channel has been closed by the
// daemon. On its end it closes the command channel, so later sends fail.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "db/wc_session_db.hpp"
#include "proto/wc_command.hpp"
#include "wc/relay.hpp"
#include "wc/relay_port.hpp"
#include "wc/session_types.hpp"
#include "wc/types.hpp"

namespace vorn_wc {

inline constexpr std::size_t kWcCommandCapacity = 32;
inline constexpr std::size_t kWcEventCapacity = 64;
inline constexpr std::string_view kDefaultRelayUrl = "wss://relay.walletconnect.com";
inline constexpr std::string_view kDefaultProjectId = "5f2a8c41d7e94b0386c1a9e2f47b0d35";

// Both channels are safe to use from any thread. The daemon makes them with
// the capacities above: commands (32) and events (64).
using WcCommandChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, zere_zover::WcCommand)>;
using WcEventChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, WcEvent)>;

struct WcActorConfig {
  std::string project_id = std::string(kDefaultProjectId);
  std::optional<std::string> relay_url;  // the default relay when absent
  RelayOptions relay_options;
  // How long one event may wait for room in the daemon's event channel before
  // it is dropped (a daemon that never drains must not stall WalletConnect).
  std::chrono::milliseconds event_send_timeout{std::chrono::milliseconds(500)};
};

// VORN_WC_PROJECT_ID (used as is when set, even empty) and VORN_WC_RELAY_URL;
// a value that is not valid UTF-8 counts as unset.
WcActorConfig wc_actor_config_from_env();
std::string effective_relay_url(const WcActorConfig& config);
// The wallet's own metadata, put into every settlement.
AppMetadata wallet_app_metadata();

// The first 5 and last 4 characters around "..." from 13 characters on.
std::string short_address(std::string_view address);
// The text after "wc:" up to the first '@' (or '?', so a key never rides
// along); "unknown" without the prefix.
std::string pairing_label_topic(std::string_view uri);

// The relay as the actor uses it: the session layer's port plus the pushes.
class ActorRelay : public RelayPort {
 public:
  // Nothing once the connection has ended.
  virtual boost::asio::awaitable<std::optional<RelayPush>> next_incoming() = 0;
  virtual void close() = 0;
};

// Connects once to the relay, purges and restores stored sessions, then serves
// relay pushes and commands until a source closes, all on one strand of the
// caller's executor (which may run on several threads). Never throws.
boost::asio::awaitable<void> run_wc_actor(WcActorConfig config, std::shared_ptr<WcCommandChannel> commands,
                                          std::shared_ptr<WcEventChannel> events, vorn_db::WcSessionDb store);

// The part after the connection, for callers that bring their own relay.
boost::asio::awaitable<void> serve_wc_actor(std::shared_ptr<ActorRelay> relay, WcActorConfig config,
                                            std::shared_ptr<WcCommandChannel> commands,
                                            std::shared_ptr<WcEventChannel> events, vorn_db::WcSessionDb store);

enum class EventSend { Sent, Dropped, Closed };

// Sends one event, waiting at most `bound` for room; an event that finds no
// room in time is dropped with a warning.
boost::asio::awaitable<EventSend> send_wc_event(WcEventChannel& events, WcEvent event,
                                                std::chrono::milliseconds bound);

}  // namespace vorn_wc
