/*
 * A client for the relay WebSocket. `parse_relay_url` splits the URL. `connect_and_serve` resolves
 * the host and builds a plain stream or a verified TLS stream, and `open_and_serve` runs the TCP,
 * TLS and WebSocket handshakes under one deadline. `serve_connection` then reads frames and hands
 * each text frame to the handler that `on_open` returned. Meanwhile `write_frames` drains a
 * per-connection outgoing channel and `send_pings` queues pings into that same channel. The
 * per-connection state is the channel, the `done` flag and the `ended` timer, and the reading loop
 * tears all three down when it stops.
 */
#include "daemon/relay_socket.hpp"

#include "daemon/local_socket.hpp"

#include <memory>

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

#include "telemetry/subscriber.hpp"

namespace dadur::relay_socket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr std::string_view kLogTarget = "dadur::relay_listener";

using OutChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;
// `link.send` ignores try_send's result, so once 4096 frames wait unsent, further frames are
// dropped.
constexpr std::size_t kOutgoingCapacity = 4096;

bool cancelled(const asio::cancellation_state& cs) { return cs.cancelled() != asio::cancellation_type::none; }

template <class Ws>
asio::awaitable<void> write_frames(std::shared_ptr<Ws> ws, std::shared_ptr<OutChannel> out) {
  for (;;) {
    auto [ec, text] = co_await out->async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    // Marks each message as a text frame before it is written.
    ws->text(true);
    auto [wec, n] = co_await ws->async_write(asio::buffer(text), asio::as_tuple(asio::use_awaitable));
    (void)n;
    // After close, `link.send` drops frames, and `send_pings` returns at its next wake-up.
    if (wec) {
      // Later frames are dropped; the reading side notices the end itself.
      out->close();
      co_return;
    }
  }
}

asio::awaitable<void> send_pings(std::shared_ptr<OutChannel> out, std::shared_ptr<bool> done,
                                 std::chrono::seconds interval, std::string ping) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // The timer is never cancelled, so the pinger notices the end only after its current wait, at
  // most one interval later.
  while (!*done) {
    timer.expires_after(interval);
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (*done || !out->is_open()) co_return;
    // A failed wait skips the ping, and a full queue drops it.
    if (!ec) out->try_send(boost::system::error_code{}, ping);
  }
}

// Serves one open connection until it ends or the task is cancelled.
template <class Ws>
asio::awaitable<void> serve_connection(std::shared_ptr<Ws> ws, const Options& options, const OnOpen& on_open) {
  auto executor = co_await asio::this_coro::executor;
  // A frame larger than this fails the read, and the loop below ends on it as a read error.
  ws->read_message_max(options.max_frame_bytes);
  auto out = std::make_shared<OutChannel>(executor, kOutgoingCapacity);
  auto done = std::make_shared<bool>(false);
  // Never expires; cancelled when the connection ends.
  auto ended = std::make_shared<asio::steady_timer>(executor, asio::steady_timer::time_point::max());
  Link link;
  link.executor = executor;
  link.send = [out](std::string text) { out->try_send(boost::system::error_code{}, std::move(text)); };
  // Returns at once once the connection is over. Otherwise it waits until the cancel below wakes
  // it; the aborted wait's error is ignored.
  link.gone = [done, ended]() -> asio::awaitable<void> {
    if (*done) co_return;
    co_await ended->async_wait(asio::as_tuple(asio::use_awaitable));
  };
  // The relay ends a WebSocket by closing its side: a half close counts.
  const int fd = beast::get_lowest_layer(*ws).socket().native_handle();
  // `done` is checked first, so the descriptor is only queried while the socket is still open.
  link.open = [done, fd] { return !*done && !peer_has_closed(fd, true); };
  // The handler is made before the writer starts; anything it sends waits in the channel.
  auto on_frame = on_open(std::move(link));
  asio::co_spawn(executor, write_frames(ws, out), asio::detached);
  asio::co_spawn(executor, send_pings(out, done, options.ping_interval, options.ping_frame), asio::detached);
  for (;;) {
    // A fresh buffer per read keeps one frame's bytes out of the next.
    beast::flat_buffer buffer;
    auto [ec, n] = co_await ws->async_read(buffer, asio::as_tuple(asio::use_awaitable));
    (void)n;
    // Cancellation is checked before the error, so a cancelled task leaves without logging.
    if (cancelled(co_await asio::this_coro::cancellation_state)) break;
    if (ec == websocket::error::closed) {
      vorn_telemetry::info(kLogTarget, "Relay server closed connection");
      break;
    }
    if (ec) {
      vorn_telemetry::error(kLogTarget, "WebSocket read error", {{"error", ec.message()}});
      break;
    }
    // Binary frames are skipped.
    if (!ws->got_text()) continue;
    on_frame(beast::buffers_to_string(buffer.data()));
  }
  *done = true;
  ended->cancel();
  out->close();
  beast::error_code ignored;
  // The TCP socket is closed directly, with no WebSocket close handshake.
  beast::get_lowest_layer(*ws).socket().close(ignored);
}

}  // namespace

std::optional<RelayUrl> parse_relay_url(std::string_view url) {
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
  // An authority holding user information ("user@host") is refused.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  auto colon = authority.rfind(':');
  // A colon counts as the port separator only when no ']' appears in the authority.
  if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    out.host = std::string(authority.substr(0, colon));
    out.port = std::string(authority.substr(colon + 1));
  } else {
    out.host = std::string(authority);
    out.port = out.tls ? "443" : "80";
  }
  // "h:" leaves the port empty and is refused.
  if (out.host.empty() || out.port.empty()) return std::nullopt;
  return out;
}

namespace {

using Endpoints = asio::ip::tcp::resolver::results_type;

// Connects the stream's TCP layer, runs `secure` on the stream (the TLS
// handshake, or nothing), then the WebSocket handshake, and serves the
// connection. False, with the reason in `failure`, when a step failed.
template <class Ws, class Secure>
asio::awaitable<bool> open_and_serve(std::shared_ptr<Ws> ws, const Endpoints& endpoints, const std::string& host_header,
                                     const std::string& target, Secure secure, const Options& options, OnOpen on_open,
                                     std::string& failure) {
  // The tcp_stream deadline covers connect, the TLS handshake and the WebSocket handshake until
  // `expires_never` clears it.
  beast::get_lowest_layer(*ws).expires_after(std::chrono::seconds(20));
  auto [ec, ep] = co_await beast::get_lowest_layer(*ws).async_connect(endpoints, asio::as_tuple(asio::use_awaitable));
  (void)ep;
  // `secure` is `no_tls` or `tls_handshake`, so both stream types share this path.
  if (!ec) ec = co_await secure(*ws);
  if (!ec) {
    auto [hec] = co_await ws->async_handshake(host_header, target, asio::as_tuple(asio::use_awaitable));
    ec = hec;
  }
  if (ec) {
    failure = ec.message();
    co_return false;
  }
  beast::get_lowest_layer(*ws).expires_never();
  // From here on, timeouts come from the WebSocket stream's suggested client settings.
  ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  vorn_telemetry::info(kLogTarget, "Connected to relay");
  co_await serve_connection(ws, options, std::move(on_open));
  // True means the handshakes succeeded, however the connection later ended; `run` resets its
  // back-off on true.
  co_return true;
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

asio::awaitable<boost::system::error_code> no_tls(PlainStream&) { co_return boost::system::error_code{}; }

asio::awaitable<boost::system::error_code> tls_handshake(TlsStream& ws) {
  auto [ec] = co_await ws.next_layer().async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
  co_return ec;
}

}  // namespace

asio::awaitable<bool> connect_and_serve(const RelayUrl& url, const Options& options, OnOpen on_open,
                                        std::string& failure) {
  auto executor = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(executor);
  // A resolution failure is reported before any stream exists.
  auto [rec, endpoints] = co_await resolver.async_resolve(url.host, url.port, asio::as_tuple(asio::use_awaitable));
  if (rec) {
    failure = rec.message();
    co_return false;
  }
  if (!url.tls) {
    auto ws = std::make_shared<PlainStream>(executor);
    // The plain stream's Host header carries the port; the TLS one below uses the host alone.
    co_return co_await open_and_serve(ws, endpoints, url.host + ":" + url.port, url.target, no_tls, options,
                                      std::move(on_open), failure);
  }
  // The context lives in this coroutine frame for the whole connection. Peers are checked against
  // the system's default certificate paths.
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.set_default_verify_paths();
  tls.set_verify_mode(asio::ssl::verify_peer);
  auto ws = std::make_shared<TlsStream>(executor, tls);
  // Sets the server name sent in the TLS handshake; without it the attempt fails here.
  if (!SSL_set_tlsext_host_name(ws->next_layer().native_handle(), url.host.c_str())) {
    failure = "cannot set TLS server name";
    co_return false;
  }
  // Beyond the chain check, the certificate must name `url.host`.
  ws->next_layer().set_verify_callback(asio::ssl::host_name_verification(url.host));
  co_return co_await open_and_serve(ws, endpoints, url.host, url.target, tls_handshake, options, std::move(on_open),
                                    failure);
}

}  // namespace dadur::relay_socket
