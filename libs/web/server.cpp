#include "web/server.hpp"

#include <array>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "client/error.hpp"
#include "client/host_check.hpp"
#include "client/listener.hpp"
#include "client/tcp_listen.hpp"
#include "codec/wipe.hpp"
#include "telemetry/subscriber.hpp"
#include "web/connection_deadline.hpp"
#include "web/event_stream.hpp"
#include "web/reply_head.hpp"
#include "web/router.hpp"
#include "web/url.hpp"

namespace vorn_web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
using WipingFlatBuffer = beast::basic_flat_buffer<vorn_codec::WipeOnFree<char>>;
using WipingStringBody = http::basic_string_body<char, std::char_traits<char>, vorn_codec::WipeOnFree<char>>;
constexpr std::string_view kForeignUserText =
    "Forbidden: this web interface serves only the user who started it; the connection belongs to another user";

std::optional<std::string_view> header_value(const http::fields& fields, http::field name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

}  // namespace

bool BindAddress::is_loopback() const {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(host, ec);
  return !ec && a.is_loopback();
}

bool BindAddress::is_unspecified() const {
  boost::system::error_code ec;
  auto a = asio::ip::make_address(host, ec);
  return !ec && a.is_unspecified();
}

std::string BindAddress::to_string() const {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

std::expected<BindAddress, std::string> parse_bind_address(std::string_view text) {
  BindAddress out;
  std::string_view port_text;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find("]:");
    if (close == std::string_view::npos) return std::unexpected("invalid socket address syntax");
    out.host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected("invalid socket address syntax");
    out.host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  }
  boost::system::error_code ec;
  auto address = asio::ip::make_address(out.host, ec);
  if (ec || (address.is_v6() && text.front() != '[') || port_text.empty() || port_text.size() > 5) {
    return std::unexpected("invalid socket address syntax");
  }
  unsigned port = 0;
  for (char c : port_text) {
    if (c < '0' || c > '9') return std::unexpected("invalid socket address syntax");
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port > 65535) return std::unexpected("invalid socket address syntax");
  out.port = static_cast<std::uint16_t>(port);
  out.host = address.to_string();
  return out;
}

struct WebServer::Impl {
  Impl(WebState state_in, ServerOptions options_in)
      : state(std::make_shared<const WebState>(std::move(state_in))), options(options_in) {
    // One single-threaded context per thread, each connection pinned to one:
    // a request's steps (read, daemon call, write) then run where its socket's
    // events arrive, with no hand-over to another thread between them.
    const unsigned count = options.threads > 0 ? options.threads : 1;
    for (unsigned i = 0; i < count; ++i) {
      contexts.push_back(std::make_unique<asio::io_context>(1));
      idle_guards.emplace_back(contexts.back()->get_executor());
      // Its event loop takes its descriptors now: made at its first
      // connection, it could find none free (accepts retried at the limit).
      asio::steady_timer event_loop_now(*contexts.back());
    }
  }

  // Declared first: destroyed last, after everything that runs on them.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // Keep a context without connections running until stop().
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> idle_guards;
  // The next context a connection is pinned to; only the accept loops (all
  // on the first context's thread) move it.
  std::size_t next_context = 0;
  std::shared_ptr<const WebState> state;
  ServerOptions options;
  // One per address the server owns at its port (the loopback twins).
  std::vector<tcp::acceptor> acceptors;
  Router router = build_router();
  std::optional<ziza_dodezi::HostCheck> hosts;

  // A failed accept (out of descriptors) pauses new connections, never ends
  // the server; beyond the cap a connection gets one 503; a connection of
  // another local user (or one whose owner cannot be told) gets 403.
  asio::awaitable<void> accept_loop() {
    ziza_dodezi::ListenerRules rules;
    rules.log_target = "vorn_web";
    rules.name = "Web server";
    rules.max_connections = options.max_connections;
    rules.reserved_descriptors = options.reserved_descriptors;
    // Each call in flight also holds a connection to the daemon.
    rules.descriptors_per_connection = 2;
    // A connection that sends nothing meets the read time-out of its first request.
    rules.first_input_timeout = std::nullopt;
    rules.over_cap_answer =
        ziza_dodezi::http_closing_answer(503, "Service Unavailable", "Service Unavailable: too many connections");
    rules.foreign_peer_answer = ziza_dodezi::http_closing_answer(403, "Forbidden", kForeignUserText);
    // Other machines reach only an address the user bound beyond loopback.
    rules.remote_peers_allowed = true;
    // In turn; a connection stays on its context to the end.
    rules.connection_executor = [this]() -> asio::any_io_executor {
      auto& context = *contexts[next_context];
      next_context = (next_context + 1) % contexts.size();
      return context.get_executor();
    };
    // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
    ziza_dodezi::TcpHandler handler = [this](tcp::socket socket, ziza_dodezi::ConnectionTicket ticket) {
      return session(std::move(socket), std::move(ticket));
    };
    // Every address shares one cap: a twin is no second allowance.
    auto budget = ziza_dodezi::listener_budget(rules);
    co_await ziza_dodezi::serve_listeners(acceptors, std::move(rules), std::move(handler), std::move(budget));
  }

  // After a refused or unread body the connection cannot be reused: stop sending,
  // drain what the client still sends for a moment so it sees the answer, close.
  static asio::awaitable<void> linger_close(beast::tcp_stream& stream) {
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.expires_after(std::chrono::seconds(2));
    char scratch[16 * 1024];
    std::size_t drained = 0;
    while (drained < (std::size_t{8} << 20)) {
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(scratch), kTuple);
      if (ec) break;
      drained += n;
    }
    stream.socket().close(ignored);
  }

  // `ticket` holds the connection's place until it ends.
  asio::awaitable<void> session(tcp::socket socket, [[maybe_unused]] ziza_dodezi::ConnectionTicket ticket) {
    beast::tcp_stream stream(std::move(socket));
    // Requests are read and answered on the socket itself under `deadline`; the
    // stream's own timer serves only the event stream and the lingering close.
    ConnectionDeadline deadline(stream.socket());
    // Requests may carry a password: what the buffers give back is wiped.
    WipingFlatBuffer buffer;
    for (;;) {
      http::request_parser<WipingStringBody> parser;
      parser.header_limit(64 * 1024);
      // The size limit is applied after the header, so that a declared length
      // over it can still be answered.
      parser.body_limit(boost::none);
      deadline.expires_after(options.request_read_timeout);
      auto [ec, n] = co_await http::async_read_header(stream.socket(), buffer, parser, kTuple);
      if (ec == http::error::header_limit) {
        HttpReply refused = plain_text(431, "Request Header Fields Too Large");
        co_await write_reply(stream, deadline, refused, 11, false);
        co_await linger_close(stream);
        co_return;
      }
      if (ec) break;
      const auto declared = parser.content_length();
      const bool declared_too_large = declared && *declared > kMaxBodyBytes;
      parser.body_limit(kMaxBodyBytes);

      const auto& head = parser.get();
      HttpRequest request;
      request.method = std::string(head.method_string());
      request.target = std::string(head.target());
      if (auto ct = header_value(head, http::field::content_type)) request.content_type = std::string(*ct);
      bool keep_alive = head.keep_alive();
      const unsigned version = head.version();

      if (!hosts->request_allowed(header_value(head, http::field::host), header_value(head, http::field::origin))) {
        vorn_telemetry::warn("vorn_web", "Refused a request naming a foreign host or origin");
        HttpReply refused = plain_text(403, "Forbidden: foreign Host or Origin");
        co_await write_reply(stream, deadline, refused, version, false);
        co_await linger_close(stream);
        co_return;
      }

      if (declared_too_large) {
        request.body_read = BodyRead::TooLarge;
      } else if (!parser.is_done()) {
        auto expect = header_value(head, http::field::expect);
        if (expect && beast::iequals(*expect, "100-continue")) {
          constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          co_await asio::async_write(stream.socket(), asio::buffer(kContinue), kTuple);
        }
        auto [body_ec, body_n] = co_await http::async_read(stream.socket(), buffer, parser, kTuple);
        if (body_ec == http::error::body_limit) {
          request.body_read = BodyRead::TooLarge;
        } else if (body_ec) {
          request.body_read = BodyRead::Failed;
          request.body_failure = body_ec.message();
        }
      }
      if (request.body_read == BodyRead::Complete) {
        auto& body = parser.get().body();
        request.body.assign(body.data(), body.size());
        vorn_codec::wipe_bytes(body.data(), body.size());
      } else {
        keep_alive = false;
      }
      deadline.clear();

      auto target = split_target(request.target);
      auto matched = router.match(request.method, target.path);
      HttpReply reply;
      if (auto* direct = std::get_if<HttpReply>(&matched)) {
        reply = std::move(*direct);
      } else {
        auto& found = std::get<Router::Found>(matched);
        if (found.route->event_stream) {
          co_await serve_event_stream(stream, state->client_socket(), state->database, options.keepalive);
          break;
        }
        vorn_telemetry::debug("vorn_web", "API call", {{"route", found.route->name}});
        RouteInput input{request, std::move(found.id), target.query};
        reply = co_await found.route->handler(state, input);
      }
      // An API answer may carry a secret (a key's token, a seed): the browser
      // keeps no copy of any of them, on disk or in its memory cache.
      if (target.path.starts_with("/api/")) reply.headers.emplace_back("Cache-Control", "no-store");
      const bool written = co_await write_reply(stream, deadline, reply, version, keep_alive);
      // A body may carry a password (unlock, create, import) and an answer a
      // seed or a private key (export): neither outlives its exchange (the
      // answer's is wiped where it was sent).
      vorn_codec::wipe_text(request.body);
      // The request's bytes stay in the read buffer's storage after parsing:
      // a fresh block (the old one wiped) holds only what is still unread.
      buffer.shrink_to_fit();
      if (!written) break;
      if (!keep_alive) {
        if (request.body_read != BodyRead::Complete) co_await linger_close(stream);
        break;
      }
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream.socket().close(ignored);
  }

  // Sends the reply, its head and body in one gather write: a fixed document as
  // it is, any other body wiped once sent.
  static asio::awaitable<bool> write_reply(beast::tcp_stream& stream, ConnectionDeadline& deadline, HttpReply& reply,
                                           unsigned version, bool keep_alive) {
    deadline.expires_after(std::chrono::seconds(60));
    const std::string_view body = reply.fixed_body ? std::string_view(*reply.fixed_body) : std::string_view(reply.body);
    const std::string head = reply_head(reply, version, keep_alive, body.size());
    const std::array<asio::const_buffer, 2> parts{asio::buffer(head), asio::buffer(body)};
    const std::size_t total = head.size() + body.size();
    // Asio's own conditions hand the socket at most 64 KiB per call: a page
    // past that would go out in two calls with a wait between them.
    auto whole_answer = [total](const boost::system::error_code& error, std::size_t sent) -> std::size_t {
      return error ? 0 : total - sent;
    };
    boost::system::error_code ec;
    std::tie(ec, std::ignore) = co_await asio::async_write(stream.socket(), parts, whole_answer, kTuple);
    if (!reply.fixed_body) vorn_codec::wipe_text(reply.body);
    deadline.clear();
    co_return !ec;
  }
};

WebServer::WebServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebServer::~WebServer() { stop(); }

std::expected<std::unique_ptr<WebServer>, std::string> WebServer::bind(const BindAddress& address, WebState state,
                                                                        ServerOptions options) {
  auto impl = std::make_unique<Impl>(std::move(state), options);
  boost::system::error_code ec;
  auto ip = asio::ip::make_address(address.host, ec);
  if (ec) return std::unexpected("invalid socket address syntax");
  // "localhost" and both loopback literals pass the Host check only because
  // the server owns both loopback addresses at its port.
  auto listeners = ziza_dodezi::listen_tcp(impl->contexts.front()->get_executor(), {tcp::endpoint(ip, address.port)});
  if (!listeners) return std::unexpected(listeners.error().to_string());
  impl->acceptors = std::move(listeners->acceptors);
  impl->hosts.emplace(listeners->port, address.host, listeners->owned);
  return std::unique_ptr<WebServer>(new WebServer(std::move(impl)));
}

std::uint16_t WebServer::port() const { return impl_->hosts->port(); }

std::expected<void, std::string> WebServer::run() {
  auto& contexts = impl_->contexts;
  asio::co_spawn(*contexts.front(), impl_->accept_loop(), asio::detached);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < contexts.size(); ++i) threads.emplace_back([&context = *contexts[i]] { context.run(); });
  contexts.front()->run();
  for (auto& t : threads) t.join();
  return {};
}

void WebServer::stop() {
  for (auto& context : impl_->contexts) context->stop();
}

}  // namespace vorn_web
