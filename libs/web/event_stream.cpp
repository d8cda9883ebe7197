#include "web/event_stream.hpp"

#include <deque>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "client/daemon_trust.hpp"
#include "client/error.hpp"
#include "client/incoming.hpp"
#include "client/served_database.hpp"
#include "client/unix_connect.hpp"
#include "codec/uuid.hpp"
#include "core/shell_word.hpp"
#include "json/write.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_web {
namespace {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using DaemonSocket = asio::local::stream_protocol::socket;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kMaxDaemonLine = std::size_t{64} << 20;
constexpr std::chrono::seconds kConnectTimeout{5};
constexpr std::chrono::seconds kWriteTimeout{60};

constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\n"
    "content-type: text/event-stream\r\n"
    "cache-control: no-store\r\n"
    "connection: close\r\n"
    "\r\n";

// What the four tasks of one stream share; they all run on the connection's one thread.
struct Stream {
  Stream(boost::beast::tcp_stream& http, asio::any_io_executor ex, std::filesystem::path socket_dir,
         std::optional<std::filesystem::path> database)
      : http(http),
        daemon(ex),
        wake(ex),
        keepalive(ex),
        status_limit(ex),
        socket_dir(std::move(socket_dir)),
        database(std::move(database)) {}
  boost::beast::tcp_stream& http;
  DaemonSocket daemon;
  asio::steady_timer wake;          // cancelled when a block is queued or the stream ends
  asio::steady_timer keepalive;     // cancelled after every block sent, to restart it
  asio::steady_timer status_limit;  // cancelled once the opening status is answered or the stream ends
  std::deque<std::string> queue;
  bool done = false;
  // The daemon answered the opening status request: it sends this connection
  // every event from here on. The response head waits for it, so a page that
  // reads the daemon's state when its stream opens misses nothing between.
  bool subscribed = false;
  // The daemon's directory and the file it must serve (none: not asked);
  // until its answer says it serves that file, the events it sends wait here.
  const std::filesystem::path socket_dir;
  const std::optional<std::filesystem::path> database;
  std::deque<std::string> held;

  void push(std::string block) {
    queue.push_back(std::move(block));
    wake.cancel();
  }
  void finish() {
    done = true;
    boost::system::error_code ignored;
    daemon.close(ignored);
    wake.cancel();
    keepalive.cancel();
    status_limit.cancel();
  }
  // Sends what the interface says of the daemon instead of its events, and ends.
  void refuse(const ziza_dodezi::DatabaseRefusal& refusal) {
    held.clear();
    push(refusal_block(vorn_core::commands_on_lines(refusal.text)));
    done = true;
    boost::system::error_code ignored;
    daemon.close(ignored);
    status_limit.cancel();
  }
};

asio::awaitable<void> read_daemon(Stream& s) {
  std::string buffer;
  for (;;) {
    auto [ec, n] = co_await asio::async_read_until(s.daemon, asio::dynamic_buffer(buffer, kMaxDaemonLine), '\n', kTuple);
    if (ec) break;
    std::string line = buffer.substr(0, n - 1);
    buffer.erase(0, n);
    auto incoming = ziza_dodezi::classify_line(line);
    if (auto* event = std::get_if<zere_zover::DaemonEvent>(&incoming)) {
      if (s.database && !s.subscribed) {
        s.held.push_back(event_block(*event));
      } else {
        s.push(event_block(*event));
      }
    } else if (auto* other = std::get_if<ziza_dodezi::Unrecognized>(&incoming)) {
      vorn_telemetry::warn("vorn_web", ziza_dodezi::unrecognized_warning(other->line));
    } else if (!s.subscribed) {
      // The reply to the opening status request: it says which file the daemon serves.
      if (s.database) {
        const ziza_dodezi::ServedAnswer served = ziza_dodezi::served_answer_of(
            ziza_dodezi::reply_result(std::get<zere_zover::DaemonResponse>(std::move(incoming))));
        if (auto same = ziza_dodezi::same_database(s.socket_dir, *s.database, served); !same) {
          s.refuse(same.error());
          break;
        }
        for (auto& block : s.held) s.queue.push_back(std::move(block));
        s.held.clear();
      }
      s.subscribed = true;
      s.status_limit.cancel();
      s.wake.cancel();
    }
  }
  // Blocks already queued still go out; then the writer ends the stream.
  s.done = true;
  s.wake.cancel();
}

// A daemon that has not answered the opening status within the limit cannot
// say which file it serves: refused as every answer of the interface refuses it.
asio::awaitable<void> limit_status(Stream& s) {
  if (!s.database) co_return;
  s.status_limit.expires_after(ziza_dodezi::kServedDatabaseAnswerLimit);
  auto [ec] = co_await s.status_limit.async_wait(kTuple);
  if (ec || s.subscribed || s.done) co_return;
  auto same = ziza_dodezi::same_database(s.socket_dir, *s.database, ziza_dodezi::served_answer_too_late());
  if (!same) s.refuse(same.error());
}

asio::awaitable<void> write_blocks(Stream& s) {
  // The head goes out once the daemon has answered, or with the first block
  // (an event, a keep-alive), or when the stream ends.
  while (!s.subscribed && s.queue.empty() && !s.done) {
    s.wake.expires_at(asio::steady_timer::time_point::max());
    co_await s.wake.async_wait(kTuple);
  }
  s.http.expires_after(kWriteTimeout);
  auto [head_failed, head_size] = co_await asio::async_write(s.http, asio::buffer(kHead), kTuple);
  while (!head_failed) {
    while (s.queue.empty() && !s.done) {
      s.wake.expires_at(asio::steady_timer::time_point::max());
      co_await s.wake.async_wait(kTuple);
    }
    if (s.queue.empty()) break;
    std::string block = std::move(s.queue.front());
    s.queue.pop_front();
    // A browser that stops reading for this long is treated as gone.
    s.http.expires_after(kWriteTimeout);
    auto [ec, n] = co_await asio::async_write(s.http, asio::buffer(block), kTuple);
    if (ec) break;
    s.keepalive.cancel();
  }
  s.finish();
  boost::system::error_code ignored;
  s.http.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  s.http.socket().cancel(ignored);
}

// The first period counts from when the response began.
asio::awaitable<void> keep_alive(Stream& s, std::chrono::milliseconds period,
                                 std::chrono::steady_clock::time_point began) {
  bool first = true;
  while (!s.done) {
    if (first) {
      s.keepalive.expires_at(began + period);
      first = false;
    } else {
      s.keepalive.expires_after(period);
    }
    auto [ec] = co_await s.keepalive.async_wait(kTuple);
    if (s.done) break;
    if (!ec) s.push(std::string(kKeepAliveBlock));
  }
}

// The browser never sends anything more; a read that ends means it went away.
asio::awaitable<void> watch_browser(Stream& s) {
  char scratch[512];
  for (;;) {
    auto [ec, n] = co_await s.http.socket().async_read_some(asio::buffer(scratch), kTuple);
    if (ec) break;
  }
  if (!s.done) s.finish();
}

}  // namespace

std::string event_block(const zere_zover::DaemonEvent& event) {
  zere_zover::DaemonEvent sorted = event;
  vorn_json::sort_keys(sorted.data);
  std::string out = "event: ";
  out += zere_zover::display_name(event.event);
  out += "\ndata: ";
  out += zere_zover::to_json(sorted);
  out += "\n\n";
  return out;
}

std::string connect_failure_block(const std::string& client_failure) {
  return "event: error\ndata: Connection failed: " + client_failure + "\n\n";
}

std::string refusal_block(std::string_view said) {
  std::string out = "event: error\n";
  std::size_t start = 0;
  for (;;) {
    const auto end = said.find('\n', start);
    out += "data: ";
    out += said.substr(start, end == std::string_view::npos ? end : end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out += '\n';
  return out;
}

asio::awaitable<void> serve_event_stream(boost::beast::tcp_stream& http, std::filesystem::path socket_path,
                                         std::optional<std::filesystem::path> database,
                                         std::chrono::milliseconds keepalive) {
  const auto began = std::chrono::steady_clock::now();
  auto ex = co_await asio::this_coro::executor;
  Stream s(http, ex, socket_path.parent_path(), std::move(database));
  // The head and the one failure block, when the daemon cannot be reached.
  auto refuse = [&http](std::string failure) -> asio::awaitable<void> {
    std::string reply = std::string(kHead) + connect_failure_block(failure);
    co_await asio::async_write(http, asio::buffer(reply), kTuple);
  };
  // Only a daemon of the user's own, through a directory of the user's own.
  auto trusted = ziza_dodezi::check_client_socket_path(socket_path);
  if (trusted) {
    if (auto made = co_await ziza_dodezi::connect_within(s.daemon, socket_path, kConnectTimeout); !made) {
      const auto failure = ziza_dodezi::DaemonClientError::connect(std::move(made.error()));
      // One that took no connection in time cannot say which file it serves.
      const auto unheard = ziza_dodezi::served_answer_of(std::unexpected(failure));
      if (s.database && ziza_dodezi::took_no_connection(failure)) {
        if (auto same = ziza_dodezi::same_database(s.socket_dir, *s.database, unheard); !same) {
          const std::string reply = std::string(kHead) + refusal_block(vorn_core::commands_on_lines(same.error().text));
          co_await asio::async_write(http, asio::buffer(reply), kTuple);
          co_return;
        }
      }
      co_await refuse(failure.to_string());
      co_return;
    }
    trusted = ziza_dodezi::check_daemon_end(s.daemon.native_handle(), socket_path);
  }
  if (!trusted) {
    co_await refuse(ziza_dodezi::DaemonClientError::unsafe_socket_dir(trusted.error()).to_string());
    co_return;
  }
  // A status request opens the conversation; events pushed before its reply are kept too.
  zere_zover::DaemonCommand hello{vorn_codec::to_string(vorn_codec::uuid_v4()),
                                  zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}};
  const std::string hello_line = zere_zover::to_line(hello);
  {
    auto [ec, n] = co_await asio::async_write(s.daemon, asio::buffer(hello_line), kTuple);
    if (ec) vorn_telemetry::debug("vorn_web", "Status request on the event stream failed");
  }
  co_await (read_daemon(s) && limit_status(s) && write_blocks(s) && keep_alive(s, keepalive, began) &&
            watch_browser(s));
}

}  // namespace vorn_web
