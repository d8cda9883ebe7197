/*
 * Turns relay commands into at most one running connection at a time. `relay_control_sender` wraps
 * the shared channel as a non-blocking sender. `run_relay_control` reads Start and Stop commands
 * from that channel. Each Start first fires a terminal cancellation at the previous connection,
 * then spawns the connector's coroutine bound to a fresh cancellation signal. `saved_relay_ws_url`
 * builds the URL that a Start carries.
 */
#include "daemon/relay_control.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "service/relay_ops.hpp"
#include "service/state_handle.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur {

namespace asio = boost::asio;

vorn_service::RelayControlSender relay_control_sender(std::shared_ptr<RelayControlChannel> channel) {
  // try_send never waits: it returns false at once when the queue already holds
  // kRelayControlCapacity commands or is closed.
  return [channel](vorn_service::RelayControl command) {
    return channel->try_send(boost::system::error_code{}, std::move(command));
  };
}

namespace {
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}
}  // namespace

std::string saved_relay_ws_url(const std::optional<std::string>& relay_url, std::string_view default_ws_base,
                               std::string_view secret) {
  std::string base = relay_url ? *relay_url : std::string(default_ws_base);
  replace_all(base, "https://", "wss://");
  replace_all(base, "http://", "ws://");
  return base + "/v1/ws?secret=" + std::string(secret);
}

asio::awaitable<void> run_relay_control(std::shared_ptr<RelayControlChannel> commands, vorn_service::StateHandle state,
                                        EventSender events, RelayConnector connector) {
  auto executor = co_await asio::this_coro::executor;
  // The running connection's cancel switch; shared so a finished connection can
  // still be told to stop without harm.
  std::shared_ptr<asio::cancellation_signal> running;
  // The signal is reset after emitting, so a second Stop, or a Start after a Stop, finds nothing
  // running and logs nothing.
  auto stop_running = [&running] {
    if (running) running->emit(asio::cancellation_type::terminal);
    running.reset();
  };
  for (;;) {
    auto [ec, command] = co_await commands->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) {
      // Closed: a running connection is left to end on its own.
      running.reset();
      co_return;
    }
    if (std::holds_alternative<vorn_service::RelayControl::Stop>(command.kind)) {
      if (running) {
        vorn_telemetry::info("dadur", "Stopping relay listener");
        stop_running();
      }
      continue;
    }
    auto& start = std::get<vorn_service::RelayControl::Start>(command.kind);
    if (running) {
      vorn_telemetry::info("dadur", "Stopping existing relay listener");
      stop_running();
    }
    // The URL carries the relay secret: only its redacted form is logged.
    vorn_telemetry::info("dadur", "Starting relay listener (runtime)",
                         {{"url", vorn_service::redact_relay_url(start.url)}});
    // Without a connector nothing is spawned and `running` stays empty.
    if (!connector) continue;
    running = std::make_shared<asio::cancellation_signal>();
    // `keep` holds the signal alive while the connection runs, because the bound slot must outlive
    // the operation. Any exception it ends with is discarded.
    asio::co_spawn(executor, connector(start.url, state, events),
                   asio::bind_cancellation_slot(running->slot(), [keep = running](std::exception_ptr) {}));
  }
}

}  // namespace dadur
