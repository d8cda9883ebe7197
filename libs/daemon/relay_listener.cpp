#include "daemon/relay_listener.hpp"

#include <atomic>
#include <memory>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/slk_status.hpp"
#include "daemon/agent_listener.hpp"
#include "service/relay_ops.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::relay_listener {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using zere_zover::McpResponse;
using zere_zover::RelayMessage;

asio::awaitable<McpResponse> dispatch_envelope(zere_zover::McpRequestEnvelope envelope,
                                               vorn_service::StateHandle state, EventSender events,
                                               agent_listener::WaiterGone gone) {
  // Named, not `{}`: g++ 12 destroys a brace temporary inside a co_await twice,
  // and the options hold a shared clock.
  const agent_listener::AgentOptions options;
  if (std::holds_alternative<zere_zover::McpRequest::RequestSlk>(envelope.request.kind))
    co_return co_await agent_listener::dispatch_pending(std::move(state), std::move(events),
                                                        std::move(envelope.request), options, std::move(gone));
  if (envelope.slk && !envelope.slk->empty())
    co_return co_await agent_listener::dispatch_with_slk(std::move(state), std::move(events), std::move(*envelope.slk),
                                                         std::move(envelope.request), options, std::move(gone));
  // A frame that names no key runs under no key's authority: the human decides,
  // as for a request without a key on the agent socket.
  co_return co_await agent_listener::dispatch_pending(std::move(state), std::move(events),
                                                      std::move(envelope.request), options, std::move(gone));
}

namespace {

struct RelayUrl {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<RelayUrl> parse_url(std::string_view url) {
  RelayUrl out;
  if (url.starts_with("wss://")) {
    out.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (!out.target.empty() && out.target.front() == '?') out.target.insert(0, "/");
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    out.host = std::string(authority.substr(0, colon));
    out.port = std::string(authority.substr(colon + 1));
  } else {
    out.host = std::string(authority);
    out.port = out.tls ? "443" : "80";
  }
  if (out.host.empty() || out.port.empty()) return std::nullopt;
  return out;
}

using OutChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;
constexpr std::size_t kOutgoingCapacity = 4096;

bool cancelled(const asio::cancellation_state& cs) { return cs.cancelled() != asio::cancellation_type::none; }

template <class Ws>
asio::awaitable<void> write_frames(std::shared_ptr<Ws> ws, std::shared_ptr<OutChannel> out) {
  for (;;) {
    auto [ec, text] = co_await out->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    ws->text(true);
    auto [wec, n] = co_await ws->async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (wec) {
      // Later frames are dropped; the reading side notices the end itself.
      out->close();
      co_return;
    }
  }
}

asio::awaitable<void> send_pings(std::shared_ptr<OutChannel> out, std::shared_ptr<bool> done) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const std::string ping = zere_zover::to_json(RelayMessage{RelayMessage::Ping{}});
  while (!*done) {
    timer.expires_after(kPingInterval);
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (*done || !out->is_open()) co_return;
    if (!ec) out->try_send(boost::system::error_code{}, ping);
  }
}

asio::awaitable<void> answer_request(RelayMessage::Request request, vorn_service::StateHandle state,
                                     EventSender events, std::shared_ptr<OutChannel> out,
                                     agent_listener::WaiterGone gone, std::shared_ptr<std::atomic<std::size_t>> in_flight) {
  auto response = co_await dispatch_envelope(std::move(request.envelope), std::move(state), std::move(events),
                                             std::move(gone));
  --*in_flight;
  RelayMessage frame{RelayMessage::Response{std::move(request.request_id), std::move(response)}};
  out->try_send(boost::system::error_code{}, zere_zover::to_json(frame));
}

// The answer to a frame beyond the connection's bound: nothing is stored.
std::string refusal_frame(const RelayMessage::Request& request) {
  McpResponse refused = zere_zover::error_response(
      zere_zover::request_id(request.envelope.request),
      fmt::format("Too many requests in flight on this relay connection (max {}); try again later",
                  kMaxRequestsInFlight));
  return zere_zover::to_json(RelayMessage{RelayMessage::Response{request.request_id, std::move(refused)}});
}

// Serves one open connection until it ends or the task is cancelled.
template <class Ws>
asio::awaitable<void> serve_connection(std::shared_ptr<Ws> ws, vorn_service::StateHandle state, EventSender events) {
  auto executor = co_await asio::this_coro::executor;
  // A frame carries one agent request: no larger than an agent socket line.
  ws->read_message_max(agent_listener::kMaxLineBytes);
  auto out = std::make_shared<OutChannel>(executor, kOutgoingCapacity);
  auto done = std::make_shared<bool>(false);
  // Never expires; cancelled when the connection ends, which is when requests
  // still waiting for the human have nobody left to answer.
  auto ended = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  agent_listener::WaiterGone connection_gone = [done, ended]() -> asio::awaitable<void> {
    if (*done) co_return;
    co_await ended->async_wait(asio::as_tuple(asio::use_awaitable));
  };
  // Requests of this connection not answered yet (the human's included).
  auto in_flight = std::make_shared<std::atomic<std::size_t>>(0);
  asio::co_spawn(executor, write_frames(ws, out), asio::detached);
  asio::co_spawn(executor, send_pings(out, done), asio::detached);
  const std::string pong = zere_zover::to_json(RelayMessage{RelayMessage::Pong{}});
  for (;;) {
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws->async_read(buffer, asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (cancelled(co_await asio::this_coro::cancellation_state)) break;
    if (ec == websocket::error::closed) {
      vorn_telemetry::info(kLogTarget, "Relay server closed connection");
      break;
    }
    if (ec) {
      vorn_telemetry::error(kLogTarget, "WebSocket read error", {{"error", ec.message()}});
      break;
    }
    if (!ws->got_text()) continue;
    auto message = zere_zover::relay_message_from_text(beast::buffers_to_string(buffer.data()));
    if (!message) {
      vorn_telemetry::warn(kLogTarget, "Invalid relay message", {{"error", message.error().to_string()}});
      continue;
    }
    if (auto* request = std::get_if<RelayMessage::Request>(&message->kind)) {
      if (in_flight->load() >= kMaxRequestsInFlight) {
        out->try_send(boost::system::error_code{}, refusal_frame(*request));
        continue;
      }
      ++*in_flight;
      asio::co_spawn(executor, answer_request(std::move(*request), state, events, out, connection_gone, in_flight),
                     asio::detached);
    } else if (std::holds_alternative<RelayMessage::Ping>(message->kind)) {
      out->try_send(boost::system::error_code{}, pong);
    }
  }
  *done = true;
  ended->cancel();
  out->close();
  beast::error_code ignored;
  beast::get_lowest_layer(*ws).socket().close(ignored);
}

// Opens the connection and serves it; false when the attempt failed (the
// failure text in `failure`).
asio::awaitable<bool> connect_and_serve(const RelayUrl& url, vorn_service::StateHandle state, EventSender events,
                                        std::string& failure) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  auto [rec, endpoints] = co_await resolver.async_resolve(url.host, url.port, asio::as_tuple(asio::use_awaitable));
  if (rec) {
    failure = rec.message();
    co_return false;
  }
  const std::string host_header = url.host + ":" + url.port;
  if (!url.tls) {
    auto ws = std::make_shared<websocket::stream<beast::tcp_stream>>(executor);
    beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(20));
    auto [cec, ep] = co_await beast::get_lowest_layer(*ws).async_connect(endpoints, asio::as_tuple(asio::use_awaitable));
    (void)ep;
    if (!cec) {
      auto [hec] = co_await ws->async_handshake(host_header, url.target, asio::as_tuple(asio::use_awaitable));
      cec = hec;
    }
    if (cec) {
      failure = cec.message();
      co_return false;
    }
    beast::get_lowest_layer(*ws).expires_never();
    ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    vorn_telemetry::info(kLogTarget, "Connected to relay");
    co_await serve_connection(ws, std::move(state), std::move(events));
    co_return true;
  }
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_default_verify_paths();
  tls.set_verify_mode(asio::ssl::verify_peer);
  auto ws = std::make_shared<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>(executor, tls);
  if (!SSL_set_tlsext_host_name(ws->next_layer().native_handle(), url.host.c_str())) {
    failure = "cannot set TLS server name";
    co_return false;
  }
  ws->next_layer().set_verify_callback(asio::ssl::host_name_verification(url.host));
  beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(20));
  auto [cec, ep] = co_await beast::get_lowest_layer(*ws).async_connect(endpoints, asio::as_tuple(asio::use_awaitable));
  (void)ep;
  if (!cec) {
    auto [tec] = co_await ws->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                           asio::as_tuple(asio::use_awaitable));
    cec = tec;
  }
  if (!cec) {
    auto [hec] = co_await ws->async_handshake(url.host, url.target, asio::as_tuple(asio::use_awaitable));
    cec = hec;
  }
  if (cec) {
    failure = cec.message();
    co_return false;
  }
  beast::get_lowest_layer(*ws).expires_never();
  ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  vorn_telemetry::info(kLogTarget, "Connected to relay");
  co_await serve_connection(ws, std::move(state), std::move(events));
  co_return true;
}

}  // namespace

asio::awaitable<void> run(std::string url, vorn_service::StateHandle state, EventSender events) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  // The URL carries the relay secret: only its redacted form is logged.
  const std::string shown = vorn_service::redact_relay_url(url);
  const auto parsed = parse_url(url);
  int backoff = 1;
  for (;;) {
    vorn_telemetry::info(kLogTarget, "Connecting to relay", {{"url", shown}});
    std::string failure = "invalid relay URL";
    bool connected = parsed && co_await connect_and_serve(*parsed, state, events, failure);
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    if (connected) {
      backoff = 1;
    } else {
      vorn_telemetry::error(kLogTarget, "Failed to connect to relay",
                            {{"error", failure}, {"backoff", std::to_string(backoff)}});
    }
    timer.expires_after(std::chrono::seconds(backoff));
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec || cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    backoff = next_backoff(backoff);
  }
}

}  // namespace dadur::relay_listener
