/*
 * Serves MCP over HTTP. HttpServer binds acceptors for an address, admits connections under one
 * shared listener budget, and runs a request loop per connection that hands each parsed request to
 * an HttpHandler. Sessions live in sessions_, keyed by a random UUID that is issued when an
 * initialize request arrives without a session header, and each one wraps an McpSession that
 * produces the answers. POST answers either with one JSON body or with an event stream that
 * carries keep-alive comments until the answer arrives; GET holds an idle stream, and DELETE ends
 * a session. stop closes the acceptors and sessions, and serve returns once no connection remains.
 */
#include "link/http_transport.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <set>
#include <utility>

#include "client/daemon_trust.hpp"
#include "client/listener.hpp"
#include "client/tcp_listen.hpp"
#include "codec/uuid.hpp"
#include "codec/wipe.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "link/jsonrpc.hpp"
#include "link/log.hpp"
#include "link/mcp_session.hpp"
#include "link/socket.hpp"
#include "proto/socket_path.hpp"

namespace vorn_link {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using vorn_json::Value;
// A request's body may carry a key token: what its storage and the read
// buffer give back is wiped.
using Request = http::request<http::basic_string_body<char, std::char_traits<char>, vorn_codec::WipeOnFree<char>>>;
using Response = http::response<http::string_body>;

// These limits bound one request: a longer header ends parsing with an error, and a longer body
// gets 413 and closes the connection.
constexpr std::size_t kBodyLimit = 4 * 1024 * 1024;
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::string_view kSessionHeader = "Mcp-Session-Id";
// A session that does not exist (never did, ended, or the bridge restarted):
// 404, the status on which clients start a new session.
constexpr std::string_view kSessionNotFound = "Unauthorized: Session not found";
// This text is appended to the 415 answer for well-formed JSON that is no JSON-RPC message.
constexpr std::string_view kNotAMessage = "data did not match any variant of untagged enum JsonRpcMessage";
// A time point that never arrives, so a timer set to it waits until it is cancelled.
constexpr auto kNoWait = asio::steady_timer::time_point::max();
// Opens every event stream: how long a client waits before reconnecting.
constexpr std::string_view kRetryHint = "retry: 3000\n\n";

// Uses the request's HTTP version and keep-alive choice; prepare_payload sets Content-Length from
// the body.
Response text_response(const Request& req, http::status status, std::string body,
                       std::string_view content_type = "text/plain; charset=utf-8") {
  Response res{status, req.version()};
  res.set(http::field::content_type, content_type);
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

// A substring test, so "application/json, text/event-stream" passes both Accept checks of a POST;
// an absent header never matches.
bool header_has(const Request& req, http::field f, std::string_view what) {
  auto it = req.find(f);
  return it != req.end() && std::string_view(it->value()).find(what) != std::string_view::npos;
}

std::optional<std::string> session_header(const Request& req) {
  auto it = req.find(kSessionHeader);
  if (it == req.end()) return std::nullopt;
  return std::string(it->value());
}

// The query string is ignored, so "/mcp?x=1" routes as "/mcp".
std::string_view path_of(std::string_view target) {
  if (auto q = target.find('?'); q != std::string_view::npos) return target.substr(0, q);
  return target;
}

// Splits "host:port"; the host may be "[v6]".
std::optional<std::pair<std::string, std::string>> split_address(std::string_view address) {
  // The last colon splits, so "[::1]:8080" gives host "::1" and port "8080"; text with no colon is
  // refused.
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(address.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return std::pair{host, std::string(address.substr(colon + 1))};
}

}  // namespace

// One MCP session of the HTTP transport.
struct HttpServer::Session {
  std::shared_ptr<McpSession> mcp;
  // These are raw pointers: each waiter erases its own timer before leaving, so close only cancels
  // timers that still exist.
  std::set<asio::steady_timer*> waiters;  // open streams and answers in flight
  bool closed = false;
  std::chrono::steady_clock::time_point last_used = std::chrono::steady_clock::now();

  // The session is marked closed first, so waiters woken by the cancel see closed and leave their
  // loops.
  void close() {
    closed = true;
    mcp->close();
    for (auto* t : waiters) t->cancel();
  }
};

struct HttpServer::Connection {
  // Registered by pointer in connections_; the object lives on run_connection's frame.
  boost::beast::tcp_stream* stream = nullptr;
  // True while the connection waits for a request header; stop cancels only such sockets, so
  // requests already in progress can finish.
  bool idle = true;
};

HttpServer::HttpServer(asio::any_io_executor executor, std::vector<tcp::acceptor> acceptors, ziza_dodezi::HostCheck hosts,
                       std::optional<std::string> socket_path)
    : executor_(std::move(executor)),
      acceptors_(std::move(acceptors)),
      hosts_(std::move(hosts)),
      socket_path_(std::move(socket_path)),
      drained_(executor_),
      sweep_timer_(executor_) {}

// A numeric address literal needs a numeric port of at most 65535; any other host is resolved by
// name with the port passed as text.
std::expected<std::shared_ptr<HttpServer>, LinkError> HttpServer::bind(asio::any_io_executor executor,
                                                                       std::string_view address,
                                                                       std::optional<std::string> socket_path) {
  auto parts = split_address(address);
  if (!parts) return std::unexpected(LinkError{"invalid socket address"});
  const auto& [host, port] = *parts;

  std::vector<tcp::endpoint> candidates;
  boost::system::error_code ec;
  auto literal = asio::ip::make_address(host, ec);
  if (!ec) {
    unsigned long p = 0;
    try {
      p = std::stoul(port);
    } catch (...) {
      return std::unexpected(LinkError{"invalid port number"});
    }
    if (p > 65535) return std::unexpected(LinkError{"invalid port number"});
    candidates.emplace_back(literal, static_cast<unsigned short>(p));
  } else {
    tcp::resolver resolver(executor);
    auto results = resolver.resolve(host, port, ec);
    if (!ec) {
      for (const auto& r : results) candidates.push_back(r.endpoint());
    }
  }
  // A resolver failure also lands here, as an empty candidate list.
  if (candidates.empty()) return std::unexpected(LinkError{"could not resolve to any address"});

  // Every address the name resolves to, and the loopback twins, on one port:
  // the names the Host check accepts reach this bridge alone.
  auto listeners = ziza_dodezi::listen_tcp(executor, candidates);
  if (!listeners) return std::unexpected(LinkError{listeners.error().to_string()});
  ziza_dodezi::HostCheck hosts(listeners->port, host, listeners->owned);
  // Binding beyond loopback is allowed, but each such acceptor is logged as a warning.
  for (const auto& acceptor : listeners->acceptors) {
    boost::system::error_code ec;
    const auto bound = acceptor.local_endpoint(ec);
    if (!ec && !bound.address().is_loopback()) {
      log::warn(log::kServer,
                "HTTP server is reachable from other machines on " + ziza_dodezi::endpoint_text(bound) +
                    "; it has no authentication: anyone who reaches it can ask the wallet for operations");
    }
  }
  // Returned as a shared_ptr because serve, run_connection and the sweep take shared_from_this to
  // stay alive while they run.
  return std::shared_ptr<HttpServer>(
      new HttpServer(executor, std::move(listeners->acceptors), std::move(hosts), std::move(socket_path)));
}

// Reports the first acceptor's address; a lookup error is ignored.
tcp::endpoint HttpServer::local_endpoint() const {
  boost::system::error_code ec;
  return acceptors_.front().local_endpoint(ec);
}

// The session leaves the map before it is closed, so no later lookup finds a closed session; the
// local copy keeps it alive through close.
void HttpServer::close_session(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  auto s = it->second;
  sessions_.erase(it);
  s->close();
}

// A session counts as idle only with no open stream or answer in flight and no use for
// session_idle_limit. Ids are gathered first because closing erases from the map being walked.
std::size_t HttpServer::expire_idle_sessions() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::string> idle;
  for (const auto& [id, session] : sessions_)
    if (session->waiters.empty() && now - session->last_used >= session_idle_limit) idle.push_back(id);
  for (const auto& id : idle) close_session(id);
  return idle.size();
}

// Wakes every session_sweep_interval until stop; stop cancels the timer, and the stopping_ check
// after the wait ends the loop.
asio::awaitable<void> HttpServer::sweep_idle_sessions() {
  auto self = shared_from_this();
  while (!stopping_) {
    sweep_timer_.expires_after(session_sweep_interval);
    boost::system::error_code ec;
    co_await sweep_timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (stopping_) break;
    if (const auto ended = expire_idle_sessions())
      log::info(log::kServer, fmt::format("Ended {} idle session(s)", ended));
  }
}

// Returns at once on a repeat call. Closing the acceptors ends serve_listeners, and the map is
// moved out so lookups made during the closes find it empty. Busy connections finish their current
// request, then see stopping_.
void HttpServer::stop() {
  if (stopping_) return;
  stopping_ = true;
  boost::system::error_code ec;
  for (auto& acceptor : acceptors_) acceptor.close(ec);
  sweep_timer_.cancel();
  auto sessions = std::move(sessions_);
  sessions_.clear();
  for (auto& [id, s] : sessions) s->close();
  for (auto* c : connections_) {
    if (c->idle) c->stream->socket().cancel(ec);
  }
}

namespace {

// Descriptors that connections can never take: the process needs a few of its own.
constexpr std::size_t kReservedDescriptors = 32;
constexpr std::string_view kForeignUserText =
    "Forbidden: this bridge serves only the user who started it; the connection belongs to another user";

}  // namespace

// Sets the listener rules, starts the idle sweep and runs all acceptors under one budget.
// Afterwards it waits on drained_, which the last connection to leave cancels.
asio::awaitable<void> HttpServer::serve() {
  auto self = shared_from_this();
  ziza_dodezi::ListenerRules rules;
  rules.log_target = std::string(log::kServer);
  rules.name = "HTTP server";
  rules.max_connections = max_connections;
  rules.max_buffered_bytes = max_buffered_bytes;
  rules.reserved_descriptors = kReservedDescriptors;
  // Each call in flight also opens one agent-socket connection.
  rules.descriptors_per_connection = 2;
  // A connection that sends nothing meets the header time-out of its first request.
  rules.first_input_timeout = std::nullopt;
  // Sessions and connections share this server's executor.
  rules.strand_per_connection = false;
  rules.over_cap_answer =
      ziza_dodezi::http_closing_answer(503, "Service Unavailable", "Service Unavailable: too many connections");
  rules.foreign_peer_answer = ziza_dodezi::http_closing_answer(403, "Forbidden", kForeignUserText);
  // Other machines reach only an address the user bound beyond loopback.
  rules.remote_peers_allowed = true;
  auto budget = ziza_dodezi::listener_budget(rules);
  // max_connections takes the cap the budget reports.
  max_connections = budget->max_connections();
  asio::co_spawn(executor_, sweep_idle_sessions(), asio::detached);
  // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
  ziza_dodezi::TcpHandler handler = [self](tcp::socket socket, ziza_dodezi::ConnectionTicket ticket) {
    return self->run_connection(std::move(socket), std::move(ticket));
  };
  // Every address shares one cap: a twin is no second allowance.
  co_await ziza_dodezi::serve_listeners(acceptors_, std::move(rules), std::move(handler), std::move(budget));
  // Re-checked after each wake: drained_ is cancelled only when the list empties, so a wait that
  // ends for any other reason loops again.
  while (!connections_.empty()) {
    boost::system::error_code ec;
    drained_.expires_at(kNoWait);
    co_await drained_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

// The request handlers of one connection.
struct HttpHandler {
  HttpServer& server;
  boost::beast::tcp_stream& stream;

  // Takes a named response: a temporary built inside a co_await expression is
  // destroyed twice by g++ 12.
  asio::awaitable<bool> write(Response& res) {
    boost::system::error_code ec;
    const bool keep = res.keep_alive();
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec && keep;
  }

  // Host and Origin are checked before anything else; then routing is by path and method, and any
  // other path gets 404. The result says whether the connection may serve another request.
  asio::awaitable<bool> handle(Request& req) {
    auto host = req.find(http::field::host);
    auto origin = req.find(http::field::origin);
    std::optional<std::string_view> host_text;
    std::optional<std::string_view> origin_text;
    if (host != req.end()) host_text = std::string_view(host->value());
    if (origin != req.end()) origin_text = std::string_view(origin->value());
    if (!server.hosts_.request_allowed(host_text, origin_text)) {
      Response res = text_response(req, http::status::forbidden, "Forbidden: foreign host");
      co_return co_await write(res);
    }
    const std::string_view path = path_of(req.target());
    if (path == "/health") {
      if (req.method() != http::verb::get) {
        Response res = text_response(req, http::status::method_not_allowed, "");
        res.set(http::field::allow, "GET");
        co_return co_await write(res);
      }
      co_return co_await health(req);
    }
    if (path != "/mcp") {
      Response res = text_response(req, http::status::not_found, "");
      co_return co_await write(res);
    }
    switch (req.method()) {
      case http::verb::post:
        co_return co_await post(req);
      case http::verb::get:
        co_return co_await get(req);
      case http::verb::delete_:
        co_return co_await remove(req);
      default: {
        Response res = text_response(req, http::status::method_not_allowed, "Method Not Allowed");
        res.set(http::field::allow, "GET, POST, DELETE");
        co_return co_await write(res);
      }
    }
  }

  // Probes the daemon socket: the path must pass the ownership check, the connect must succeed,
  // and the peer must pass check_daemon_end. Any failure answers 503, and a throwing endpoint
  // constructor counts as a failure too.
  asio::awaitable<bool> health(const Request& req) {
    boost::system::error_code ec;
    asio::local::stream_protocol::socket probe(server.executor_);
    const std::string path = server.socket_path_ ? *server.socket_path_ : zere_zover::agent_socket_path();
    // A daemon is reachable only through a socket of the user's own.
    bool trusted = ziza_dodezi::check_client_socket_path(path).has_value();
    try {
      asio::local::stream_protocol::endpoint endpoint(path);
      if (trusted) co_await probe.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    } catch (const boost::system::system_error& e) {
      ec = e.code();
    }
    if (trusted && !ec) trusted = ziza_dodezi::check_daemon_end(probe.native_handle(), path).has_value();
    // An untrusted path is never connected to, so its ec stays clear; access_denied makes it count
    // as a failure.
    if (!trusted) ec = asio::error::access_denied;
    boost::system::error_code ignored;
    probe.close(ignored);
    Response res = ec ? text_response(req, http::status::service_unavailable, "daemon unreachable")
                      : text_response(req, http::status::ok, "ok");
    co_return co_await write(res);
  }

  // Every successful lookup refreshes last_used, so a request of any kind defers the idle sweep.
  std::shared_ptr<HttpServer::Session> find_session(const std::string& id) {
    auto it = server.sessions_.find(id);
    if (it == server.sessions_.end()) return nullptr;
    it->second->last_used = std::chrono::steady_clock::now();
    return it->second;
  }

  // Validates Accept and Content-Type, resolves or creates the session, then hands the message to
  // McpSession. The answer goes out as one JSON body or over an event stream, and a new session's
  // id goes out in the response header.
  asio::awaitable<bool> post(const Request& req) {
    if (!header_has(req, http::field::accept, "application/json") ||
        !header_has(req, http::field::accept, "text/event-stream")) {
      Response res = text_response(req, http::status::not_acceptable,
                                   "Not Acceptable: Client must accept both application/json and text/event-stream");
      co_return co_await write(res);
    }
    auto type = req.find(http::field::content_type);
    if (type == req.end() || !std::string_view(type->value()).starts_with("application/json")) {
      Response res = text_response(req, http::status::unsupported_media_type,
                                   "Unsupported Media Type: Content-Type must be application/json");
      co_return co_await write(res);
    }
    // A header that names no live session gets 404 even on an initialize request, so the client
    // must drop the stale id to start over.
    const auto id = session_header(req);
    std::shared_ptr<HttpServer::Session> session;
    if (id) {
      session = find_session(*id);
      if (!session) {
        Response res = text_response(req, http::status::not_found, std::string(kSessionNotFound));
        co_return co_await write(res);
      }
    }
    auto message = vorn_json::parse(req.body());
    if (!message) {
      Response res = text_response(req, http::status::unsupported_media_type,
                                   "fail to deserialize request body " + message.error().to_string());
      co_return co_await write(res);
    }
    // Well-formed JSON that is no JSON-RPC message is refused as unreadable too.
    if (!jsonrpc::is_message(*message)) {
      Response res = text_response(req, http::status::unsupported_media_type,
                                   "fail to deserialize request body " + std::string(kNotAMessage));
      co_return co_await write(res);
    }
    std::string new_id;
    if (!session) {
      if (!jsonrpc::is_initialize_request(*message)) {
        Response res =
            text_response(req, http::status::unprocessable_entity, "Unexpected message, expect initialize request");
        co_return co_await write(res);
      }
      // At the cap, idle sessions are swept before refusing. For example, with max_sessions 4 and
      // one of four sessions idle, it is ended and the new session is admitted; with none idle,
      // the answer is 503.
      if (server.sessions_.size() >= server.max_sessions && server.expire_idle_sessions() == 0 &&
          server.sessions_.size() >= server.max_sessions) {
        Response res = text_response(req, http::status::service_unavailable, "Service Unavailable: too many sessions");
        co_return co_await write(res);
      }
      new_id = vorn_codec::to_string(vorn_codec::uuid_v4());
      session = std::make_shared<HttpServer::Session>();
      session->mcp = std::make_shared<McpSession>(server.executor_, server.socket_path_);
      server.sessions_.emplace(new_id, session);
    }

    // The answer may come at once or after a tool call; meanwhile the client
    // gets an event stream with keep-alive comments.
    struct Pending {
      bool done = false;
      std::optional<Answer> answer;
      bool client_gone = false;  // the client closed its connection meanwhile
      bool watching = false;     // the watch for that may still look at the stream
      asio::steady_timer wake;
      explicit Pending(const asio::any_io_executor& ex) : wake(ex) { wake.expires_at(kNoWait); }
    };
    // Shared with the answer callback and the departure watch, which can outlive this coroutine
    // frame.
    auto pending = std::make_shared<Pending>(server.executor_);
    // The ids are taken before the message is moved into handle, for abandon if the client leaves.
    const std::vector<Value> ids = McpSession::request_ids(*message);
    // handle may call back before it returns or later; the callback records the answer and wakes
    // the stream loop.
    session->mcp->handle(std::move(*message), [pending](Answer answer) {
      pending->done = true;
      pending->answer.emplace(std::move(answer));
      pending->wake.cancel();
    });

    // The answer came during handle. One without a message gets 202 and no body; otherwise a
    // single JSON body goes out, and handed_on reports whether the write succeeded.
    if (pending->done) {
      if (!pending->answer->message) {
        Response res = text_response(req, http::status::accepted, "");
        co_return co_await write(res);
      }
      Response res =
          text_response(req, http::status::ok, vorn_json::to_compact(*pending->answer->message), "application/json");
      if (!new_id.empty()) res.set(kSessionHeader, new_id);
      boost::system::error_code ec;
      co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      pending->answer->handed_on(!ec);
      co_return !ec && res.keep_alive();
    }

    // Not answered yet: a chunked event stream opens with the retry hint and then waits for the
    // answer.
    http::response<http::empty_body> head{http::status::ok, req.version()};
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-cache");
    if (!new_id.empty()) head.set(kSessionHeader, new_id);
    head.keep_alive(req.keep_alive());
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    boost::system::error_code ec;
    co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !co_await chunk(kRetryHint)) co_return false;

    // From here the timer is in waiters, so closing the session cancels the wait.
    session->waiters.insert(&pending->wake);
    watch_for_client_leaving(pending);
    // Runs on every exit from the loop: it clears watching so a late wakeup does nothing, and
    // cancels the socket's read wait so the watch coroutine ends.
    struct EndWatch {
      boost::beast::tcp_stream& stream;
      std::shared_ptr<Pending> pending;
      ~EndWatch() {
        pending->watching = false;
        boost::system::error_code ec;
        stream.socket().cancel(ec);
      }
    };
    bool written = true;
    {
      const EndWatch end_watch{stream, pending};
      // A timeout with no error sends a keep-alive comment each keep_alive period. A cancel caused
      // by an answer, a closed session or a departed client ends the loop.
      while (!pending->done && !session->closed && !pending->client_gone) {
        pending->wake.expires_after(server.keep_alive);
        boost::system::error_code wait_ec;
        co_await pending->wake.async_wait(asio::redirect_error(asio::use_awaitable, wait_ec));
        if (pending->done || session->closed || pending->client_gone) break;
        if (!wait_ec && !co_await chunk(": keep-alive\n\n")) {
          written = false;
          break;
        }
      }
    }
    session->waiters.erase(&pending->wake);
    // A departed client is found by the watch, by a failed keep-alive write, or by this final
    // poll.
    if (!written || pending->client_gone || client_has_left(stream)) {
      // Nobody reads this stream: its calls still running are not waited
      // for, and an answer that came reached nobody.
      if (!pending->done) session->mcp->abandon(ids);
      if (pending->answer) pending->answer->handed_on(false);
      co_return false;
    }
    // An answer with a message goes out as one SSE message event; without a message, nothing
    // precedes the final chunk.
    if (pending->answer && pending->answer->message) {
      const std::string event = "event: message\ndata: " + vorn_json::to_compact(*pending->answer->message) + "\n\n";
      const bool sent = co_await chunk(event);
      pending->answer->handed_on(sent);
      if (!sent) co_return false;
    }
    co_await asio::async_write(stream, http::make_chunk_last(), asio::redirect_error(asio::use_awaitable, ec));
    // The zero-length final chunk ends the stream; the connection stays open only if the request
    // asked for keep-alive.
    co_return !ec && req.keep_alive();
  }

  // Whether the client closed its connection (or it failed): what is written
  // to it now reaches nobody, though the first write may still succeed.
  static bool client_has_left(boost::beast::tcp_stream& stream) {
    // A zero-timeout poll: with no event, or a failed poll, the client counts as present.
    pollfd p{stream.socket().native_handle(), POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // Wakes `pending` once the client closes its connection while it waits for
  // its answer. Ends when the stream has news (a close, or a next request
  // sent already) or once the wait is cancelled.
  template <class Pending>
  void watch_for_client_leaving(const std::shared_ptr<Pending>& pending) {
    pending->watching = true;
    asio::co_spawn(
        server.executor_,
        [&stream = stream, pending]() -> asio::awaitable<void> {
          boost::system::error_code ec;
          // Waits for readability only and consumes no bytes, so a next request stays in the
          // stream for the connection loop.
          co_await stream.socket().async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
          // Readable but still connected means a next request arrived rather than a close, so the
          // pending wait is left alone.
          if (ec || !pending->watching || !client_has_left(stream)) co_return;
          pending->client_gone = true;
          pending->wake.cancel();
        },
        asio::detached);
  }

  // Writes one HTTP chunk; any write error returns false.
  asio::awaitable<bool> chunk(std::string_view data) {
    boost::system::error_code ec;
    co_await asio::async_write(stream, http::make_chunk(asio::buffer(data)),
                               asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  // The stream of messages the server starts on its own: it never starts any, so
  // it carries keep-alive comments until the session or the server ends.
  asio::awaitable<bool> get(const Request& req) {
    if (!header_has(req, http::field::accept, "text/event-stream")) {
      Response res =
          text_response(req, http::status::not_acceptable, "Not Acceptable: Client must accept text/event-stream");
      co_return co_await write(res);
    }
    // Unlike POST, this needs an existing session: no header gets 401 and an unknown id gets 404.
    const auto id = session_header(req);
    if (!id) {
      Response res = text_response(req, http::status::unauthorized, "Unauthorized: Session ID is required");
      co_return co_await write(res);
    }
    auto session = find_session(*id);
    if (!session) {
      Response res = text_response(req, http::status::not_found, std::string(kSessionNotFound));
      co_return co_await write(res);
    }
    http::response<http::empty_body> head{http::status::ok, req.version()};
    head.set(http::field::content_type, "text/event-stream");
    head.set(http::field::cache_control, "no-cache");
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    boost::system::error_code ec;
    co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !co_await chunk(kRetryHint)) co_return false;
    asio::steady_timer wait(server.executor_);
    session->waiters.insert(&wait);
    bool open = true;
    // The session's close or a failed keep-alive write ends the loop; the final chunk is sent only
    // while writes still succeed.
    while (open && !session->closed) {
      wait.expires_after(server.keep_alive);
      boost::system::error_code wait_ec;
      co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, wait_ec));
      if (session->closed) break;
      open = co_await chunk(": keep-alive\n\n");
    }
    session->waiters.erase(&wait);
    if (open)
      co_await asio::async_write(stream, http::make_chunk_last(), asio::redirect_error(asio::use_awaitable, ec));
    co_return false;  // an ended stream ends its connection
  }

  asio::awaitable<bool> remove(const Request& req) {
    const auto id = session_header(req);
    if (!id) {
      Response res = text_response(req, http::status::unauthorized, "Unauthorized: Session ID is required");
      co_return co_await write(res);
    }
    if (!find_session(*id)) {
      Response res = text_response(req, http::status::not_found, std::string(kSessionNotFound));
      co_return co_await write(res);
    }
    // Closing cancels this session's open streams and waiting answers, which then wake and finish.
    server.close_session(*id);
    {
      Response res = text_response(req, http::status::accepted, "");
      co_return co_await write(res);
    }
  }
};

// Reads requests one at a time, charging the ticket for what each may hold, and hands each to an
// HttpHandler. It stops when a handler returns false, a read fails, the budget refuses, or the
// server stops. While it runs, the connection is listed in connections_ so that stop can reach it.
asio::awaitable<void> HttpServer::run_connection(tcp::socket socket, ziza_dodezi::ConnectionTicket ticket) {
  auto self = shared_from_this();
  boost::beast::tcp_stream stream(std::move(socket));
  Connection conn{&stream, true};
  connections_.push_back(&conn);
  // One buffer serves the whole connection: bytes read past one request stay in it for the next.
  boost::beast::basic_flat_buffer<vorn_codec::WipeOnFree<char>> buffer;
  while (!stopping_) {
    http::request_parser<Request::body_type> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(kBodyLimit);
    boost::system::error_code ec;
    conn.idle = true;
    // What a request may hold is charged before its body is read: the header
    // limit, then the announced body (or the whole body limit when chunked).
    buffer.shrink_to_fit();
    // Charges max(capacity, 16 KiB): an empty buffer charges the header limit, and a larger
    // retained buffer charges its capacity.
    ticket.charge(std::max<std::size_t>(buffer.capacity(), kHeaderLimit));
    // A request's header and body arrive within the header time-out, or the
    // connection is closed and its place given back.
    stream.expires_after(header_timeout);
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    conn.idle = false;
    if (!ec) {
      // For example, Content-Length 1000 charges 16 KiB plus 1000 bytes, a chunked body charges
      // the full 4 MiB, and no body charges 16 KiB alone. A longer announced length is capped
      // here, and the parser rejects it later.
      const std::size_t body = parser.content_length() ? static_cast<std::size_t>(*parser.content_length())
                               : parser.chunked()      ? kBodyLimit
                                                       : 0;
      // A refused charge answers 503 and closes the connection without reading the body.
      if (!ticket.charge(kHeaderLimit + std::min(body, kBodyLimit))) {
        Request req = parser.release();
        req.keep_alive(false);
        HttpHandler h{*this, stream};
        Response res = text_response(req, http::status::service_unavailable, "Service Unavailable: server busy");
        co_await h.write(res);
        break;
      }
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    }
    // The deadline covers reading only; handlers such as event streams may then run without limit.
    stream.expires_never();
    if (ec == http::error::body_limit) {
      Request req = parser.release();
      req.keep_alive(false);
      HttpHandler h{*this, stream};
      Response res = text_response(req, http::status::payload_too_large, "Failed to read request body: body too large");
      co_await h.write(res);
      break;
    }
    if (ec) break;
    Request req = parser.release();
    HttpHandler handler{*this, stream};
    const bool keep = co_await handler.handle(req);
    // The body's whole capacity is wiped, not just its size, before the request is freed.
    vorn_codec::wipe_bytes(req.body().data(), req.body().capacity());
    if (!keep) break;
  }
  // Shutdown and close errors are ignored; the last connection to leave wakes serve's drain wait.
  boost::system::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream.socket().close(ec);
  connections_.remove(&conn);
  if (connections_.empty()) drained_.cancel();
}

// Binds, installs the Ctrl-C handler, logs the address and serves until stop; a bind failure
// returns its error before anything is announced.
asio::awaitable<std::expected<void, LinkError>> serve_http_until_interrupt(std::string address,
                                                                          std::optional<std::string> socket_path) {
  auto executor = co_await asio::this_coro::executor;
  auto server = HttpServer::bind(executor, address, std::move(socket_path));
  if (!server) co_return std::unexpected(server.error());

  // Ctrl-C is handled before "Listening on" is announced: whoever waits for that
  // line may interrupt at once.
  auto signals = std::make_shared<asio::signal_set>(executor);
  boost::system::error_code ec;
  signals->add(SIGINT, ec);
  if (ec) {
    log::error(log::kServer, "failed to listen for ctrl+c");
  } else {
    // The handler holds a weak pointer so it does not keep the server alive; a wait that ends with
    // an error does nothing.
    std::weak_ptr<HttpServer> weak = *server;
    signals->async_wait([weak](const boost::system::error_code& e, int) {
      if (e) return;
      log::info(log::kServer, "Shutting down HTTP server");
      if (auto s = weak.lock()) s->stop();
    });
  }
  log::info(log::kServer, "Listening on " + ziza_dodezi::endpoint_text((*server)->local_endpoint()));
  co_await (*server)->serve();
  // After serving ends, the pending signal wait is cancelled, so its handler runs with an error
  // and does nothing.
  signals->cancel(ec);
  co_return std::expected<void, LinkError>{};
}

}  // namespace vorn_link
