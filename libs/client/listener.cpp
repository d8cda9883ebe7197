#include "client/listener.hpp"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "client/peer_owner.hpp"
#include "telemetry/subscriber.hpp"

namespace ziza_dodezi {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Refused connections that may linger at once; beyond, a refusal is one
// non-blocking write and a close. Their descriptors come out of the reserve.
constexpr std::size_t kMaxLingering = 64;
// What a refused peer may still send (a whole agent line, an HTTP request) before it is cut off.
constexpr std::size_t kMaxDrainBytes = (std::size_t{1} << 20) + 64 * 1024;

// Counts one lingering refusal for as long as it lives.
struct LingerSlot {
  explicit LingerSlot(std::shared_ptr<std::atomic<std::size_t>> c) : count(std::move(c)) {}
  LingerSlot(LingerSlot&& o) noexcept : count(std::move(o.count)) {}
  LingerSlot(const LingerSlot&) = delete;
  LingerSlot& operator=(const LingerSlot&) = delete;
  LingerSlot& operator=(LingerSlot&&) = delete;
  ~LingerSlot() {
    if (count) count->fetch_sub(1);
  }
  std::shared_ptr<std::atomic<std::size_t>> count;
};

template <class Socket>
void refuse_at_once(Socket& socket, std::string_view answer) {
  // What the peer already sent is read away first: closing over unread input
  // would reset the connection and could lose the answer.
  char unread[4096];
  for (int i = 0; i < 16 && ::recv(socket.native_handle(), unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
  }
  (void)::send(socket.native_handle(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  boost::system::error_code ignored;
  socket.close(ignored);
}

// The answer, the end of our sending side, then whatever the peer still sends
// is read away until it closes or the linger ends: a peer that writes its
// request after the answer was sent still reads the answer, never a reset.
template <class Socket>
asio::awaitable<void> refuse_gently(Socket socket, std::string answer, std::chrono::milliseconds linger,
                                    [[maybe_unused]] LingerSlot slot) {
  auto answer_and_drain = [&]() -> asio::awaitable<void> {
    auto [ec, n] = co_await asio::async_write(socket, asio::buffer(answer), kTuple);
    if (ec) co_return;
    socket.shutdown(Socket::shutdown_send, ec);
    char scratch[8192];
    std::size_t drained = 0;
    while (drained < kMaxDrainBytes) {
      auto [read_ec, got] = co_await socket.async_read_some(asio::buffer(scratch), kTuple);
      if (read_ec) break;
      drained += got;
    }
  };
  asio::steady_timer deadline(socket.get_executor(), linger);
  co_await (answer_and_drain() || deadline.async_wait(kTuple));
  boost::system::error_code ignored;
  socket.close(ignored);
}

template <class Socket, class Handler>
asio::awaitable<void> start_connection(Socket socket, ConnectionTicket ticket,
                                       std::optional<std::chrono::milliseconds> first_input, Handler handler) {
  if (first_input) {
    // A peer that opens a connection and sends nothing holds a place only this long.
    asio::steady_timer timer(socket.get_executor(), *first_input);
    auto outcome = co_await (socket.async_wait(Socket::wait_read, kTuple) || timer.async_wait(kTuple));
    if (outcome.index() == 1) {
      boost::system::error_code ignored;
      socket.close(ignored);
      co_return;
    }
  }
  co_await handler(std::move(socket), std::move(ticket));
}

PeerOwnership ownership_of(const UnixSocket& socket) { return peer_ownership(socket); }
PeerOwnership ownership_of(const TcpSocket& socket) { return peer_ownership(socket); }

// Whether the connection reached an address beyond loopback: no machine but
// this one reaches a loopback address, so a peer there is never from elsewhere.
bool reached_beyond_loopback(const UnixSocket&) { return false; }
bool reached_beyond_loopback(const TcpSocket& socket) {
  boost::system::error_code ec;
  const auto local = socket.local_endpoint(ec);
  return !ec && !is_loopback_address(local.address());
}

// What the accept loop and the connections it started share; it outlives the
// loop for as long as one of them still runs.
template <class Handler>
struct ListenerShared {
  ListenerRules rules;
  Handler handler;
  std::shared_ptr<ConnectionBudget> budget;
  std::shared_ptr<std::atomic<std::size_t>> lingering = std::make_shared<std::atomic<std::size_t>>(0);
  RefusalEpisode at_cap;
  RefusalEpisode foreign;

  template <class Socket>
  void refuse(Socket socket, const std::string& answer) {
    if (lingering->fetch_add(1) >= kMaxLingering) {
      lingering->fetch_sub(1);
      refuse_at_once(socket, answer);
      return;
    }
    auto ex = socket.get_executor();
    asio::co_spawn(ex, refuse_gently(std::move(socket), answer, rules.refusal_linger, LingerSlot{lingering}),
                   asio::detached);
  }
};

// Runs on the connection's own executor, never on the accept loop: who is on
// the other end is settled before a byte is read, then the connection takes
// its place or is refused.
template <class Socket, class Handler>
asio::awaitable<void> admit_connection(std::shared_ptr<ListenerShared<Handler>> shared, Socket socket) {
  const ListenerRules& rules = shared->rules;
  bool admitted = false;
  const PeerOwnership owner = ownership_of(socket);
  switch (owner) {
    case PeerOwnership::OwnUser:
      admitted = true;
      break;
    case PeerOwnership::Remote:
      admitted = rules.remote_peers_allowed && reached_beyond_loopback(socket);
      break;
    case PeerOwnership::OtherUser:
    case PeerOwnership::Unknown:
      break;
  }
  if (!admitted) {
    if (shared->foreign.refused())
      vorn_telemetry::warn(rules.log_target, owner == PeerOwnership::Unknown
                                                 ? rules.name + ": refused a connection whose owner cannot be told"
                                                 : rules.name + ": refused a connection from another user");
    shared->refuse(std::move(socket), rules.foreign_peer_answer);
    co_return;
  }
  shared->foreign.admitted();

  auto ticket = shared->budget->admit();
  if (!ticket) {
    if (shared->at_cap.refused())
      vorn_telemetry::warn(rules.log_target, fmt::format("{}: connections at their limit ({}); refusing new ones",
                                                         rules.name, shared->budget->max_connections()));
    shared->refuse(std::move(socket), rules.over_cap_answer);
    co_return;
  }
  if (shared->at_cap.admitted())
    vorn_telemetry::info(rules.log_target, rules.name + ": connections below their limit again");
  co_await start_connection(std::move(socket), std::move(*ticket), rules.first_input_timeout, shared->handler);
}

// A connection's own strand. Over the event loop's executor itself, not over
// its type-erased wrapper: so small a strand sits inside any_io_executor, and
// the copies every operation on the connection takes allocate nothing (an
// allocation that fails inside Asio's own machinery ends the whole coroutine).
asio::any_io_executor connection_strand(const asio::any_io_executor& executor) {
  if (const auto* loop = executor.target<asio::io_context::executor_type>()) return asio::make_strand(*loop);
  return asio::make_strand(executor);
}

template <class Protocol, class Handler>
asio::awaitable<void> accept_loop(asio::basic_socket_acceptor<Protocol>& acceptor, ListenerRules rules,
                                  Handler handler, std::shared_ptr<ConnectionBudget> budget) {
  using Socket = typename Protocol::socket;
  auto executor = co_await asio::this_coro::executor;
  auto shared = std::make_shared<ListenerShared<Handler>>();
  shared->budget = budget ? std::move(budget) : listener_budget(rules);
  shared->rules = std::move(rules);
  shared->handler = std::move(handler);
  AcceptBackoff backoff;
  asio::steady_timer pause(executor);

  for (;;) {
    // Each connection is accepted straight onto its own strand: moving a
    // socket to another executor afterwards costs two event-loop registrations.
    const asio::any_io_executor connection_executor =
        shared->rules.connection_executor ? shared->rules.connection_executor()
        : shared->rules.strand_per_connection ? connection_strand(executor)
                                              : executor;
    auto [ec, socket] = co_await acceptor.async_accept(connection_executor, kTuple);
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor.is_open()) co_return;
    if (ec) {
      // Out of descriptors (or another failure that would repeat at once):
      // pause, longer while it lasts, and say so once.
      auto step = backoff.failed();
      if (step.episode_started)
        vorn_telemetry::warn(shared->rules.log_target,
                             shared->rules.name + " accept error: " + ec.message() + "; pausing new connections");
      pause.expires_after(step.wait);
      auto [wait_ec] = co_await pause.async_wait(kTuple);
      if (wait_ec || !acceptor.is_open()) co_return;
      continue;
    }
    if (backoff.succeeded()) vorn_telemetry::info(shared->rules.log_target, shared->rules.name + " accepting again");
    asio::co_spawn(connection_executor, admit_connection<Socket, Handler>(shared, std::move(socket)), asio::detached);
  }
}

}  // namespace

std::size_t descriptor_cap(std::size_t wanted, std::size_t reserved, std::size_t per_connection) {
  per_connection = std::max<std::size_t>(per_connection, 1);
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::max<std::size_t>(wanted, 1);
  const auto soft = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t fits = soft > reserved ? (soft - reserved) / per_connection : 1;
  return std::max<std::size_t>(std::min(wanted, fits), 1);
}

asio::awaitable<void> serve_listeners(std::vector<asio::ip::tcp::acceptor>& acceptors, ListenerRules rules,
                                      TcpHandler handler, std::shared_ptr<ConnectionBudget> budget) {
  const bool remote_wanted = rules.remote_peers_allowed;
  auto rules_for = [&](const asio::ip::tcp::acceptor& acceptor) {
    ListenerRules own = rules;
    boost::system::error_code ec;
    const auto bound = acceptor.local_endpoint(ec);
    own.remote_peers_allowed = remote_wanted && !ec && !is_loopback_address(bound.address());
    return own;
  };
  if (acceptors.empty()) co_return;
  for (std::size_t i = 1; i < acceptors.size(); ++i)
    asio::co_spawn(acceptors[i].get_executor(), serve_listener(acceptors[i], rules_for(acceptors[i]), handler, budget),
                   asio::detached);
  // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
  ListenerRules first = rules_for(acceptors.front());
  co_await serve_listener(acceptors.front(), std::move(first), std::move(handler), std::move(budget));
}

std::shared_ptr<ConnectionBudget> listener_budget(const ListenerRules& rules) {
  return ConnectionBudget::make(
      descriptor_cap(rules.max_connections, rules.reserved_descriptors, rules.descriptors_per_connection),
      rules.max_buffered_bytes);
}

asio::awaitable<void> serve_listener(asio::local::stream_protocol::acceptor& acceptor, ListenerRules rules,
                                     UnixHandler handler, std::shared_ptr<ConnectionBudget> budget) {
  co_await accept_loop(acceptor, std::move(rules), std::move(handler), std::move(budget));
}

asio::awaitable<void> serve_listener(asio::ip::tcp::acceptor& acceptor, ListenerRules rules, TcpHandler handler,
                                     std::shared_ptr<ConnectionBudget> budget) {
  co_await accept_loop(acceptor, std::move(rules), std::move(handler), std::move(budget));
}

std::string http_closing_answer(unsigned status, std::string_view reason, std::string_view body) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\ncontent-type: text/plain; charset=utf-8\r\ncontent-length: {}\r\nconnection: close\r\n\r\n{}",
      status, reason, body.size(), body);
}

}  // namespace ziza_dodezi
