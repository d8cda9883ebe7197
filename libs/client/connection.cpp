#include "client/connection.hpp"

#include <array>
#include <condition_variable>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "client/daemon_trust.hpp"
#include "client/incoming.hpp"
#include "client/line_buffer.hpp"
#include "client/socket_dir.hpp"
#include "client/unix_connect.hpp"
#include "client/warnings.hpp"
#include "codec/uuid.hpp"
#include "codec/wipe.hpp"
#include "json/utf8.hpp"

namespace ziza_dodezi {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;
using Socket = asio::local::stream_protocol::socket;
using Clock = std::chrono::steady_clock;
using zere_zover::DaemonResponse;
using zere_zover::DaemonResponseStatus;

namespace {

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kReadChunk = 8 * 1024;

IoError io_error(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category()) {
    return io_error_from_errno(ec.value());
  }
  return io_error_other(ec.message());
}

std::int64_t millis(std::chrono::milliseconds d) { return static_cast<std::int64_t>(d.count()); }

// Connects only through a directory of the user's own, and keeps the
// connection only when the daemon's end runs under the user's uid.
asio::awaitable<std::expected<Socket, DaemonClientError>> open_socket(const std::filesystem::path& path,
                                                                      std::chrono::milliseconds timeout,
                                                                      bool check_trust = true) {
  if (check_trust) {
    if (auto dir = check_client_socket_path(path); !dir)
      co_return std::unexpected(DaemonClientError::unsafe_socket_dir(std::move(dir.error())));
  }
  Socket socket(co_await asio::this_coro::executor);
  // A daemon that takes no connection within the limit does not answer.
  if (auto made = co_await connect_within(socket, path, timeout); !made)
    co_return std::unexpected(DaemonClientError::connect(std::move(made.error())));
  if (check_trust) {
    if (auto end = check_daemon_end(socket.native_handle(), path); !end)
      co_return std::unexpected(DaemonClientError::unsafe_socket_dir(std::move(end.error())));
  }
  co_return std::move(socket);
}

// Reads lines off one connection, each bounded by an optional deadline.
class LineReader {
 public:
  LineReader(Socket& socket, std::size_t max_line_bytes) : socket_(socket), lines_(max_line_bytes) {}

  struct Failed {
    IoError error;
  };
  // A line; none at the end of the stream; Failed on a read failure or time-out.
  asio::awaitable<std::expected<std::optional<std::string>, Failed>> next(
      std::optional<Clock::time_point> deadline, std::chrono::milliseconds bound) {
    for (;;) {
      std::optional<std::string> line = lines_.next_line();
      if (!line && at_end_) line = lines_.take_rest();
      if (line) {
        if (!vorn_json::is_valid_utf8(*line)) {
          co_return std::unexpected(Failed{io_error_other("stream did not contain valid UTF-8")});
        }
        co_return line;
      }
      if (at_end_) co_return std::optional<std::string>{};
      if (lines_.overflowed()) co_return std::unexpected(Failed{io_error_other("line too long")});
      std::array<char, kReadChunk> chunk{};
      boost::system::error_code ec;
      std::size_t n = 0;
      if (deadline) {
        asio::steady_timer timer(socket_.get_executor(), *deadline);
        auto outcome = co_await (socket_.async_read_some(asio::buffer(chunk), kAsTuple) || timer.async_wait(kAsTuple));
        if (outcome.index() == 1) {
          co_return std::unexpected(Failed{io_error_timed_out("waiting for the daemon", millis(bound))});
        }
        std::tie(ec, n) = std::get<0>(outcome);
      } else {
        std::tie(ec, n) = co_await socket_.async_read_some(asio::buffer(chunk), kAsTuple);
      }
      if (ec == asio::error::eof) {
        at_end_ = true;
      } else if (ec) {
        co_return std::unexpected(Failed{io_error(ec)});
      }
      lines_.append(std::string_view(chunk.data(), n));
      // The frame is kept for reuse: what was read may have been a secret.
      vorn_codec::wipe_bytes(chunk.data(), n);
    }
  }

 private:
  Socket& socket_;
  LineBuffer lines_;
  bool at_end_ = false;
};

}  // namespace

// ---- DaemonClient ----

namespace {

// One connection to the daemon, shared by its client and every command in
// flight on it, or owned by an event listener.
struct Connection {
  Connection(Socket s, std::filesystem::path p, ClientOptions o)
      : socket(std::move(s)), path(std::move(p)), options(o), reader(socket, o.max_line_bytes) {}
  Socket socket;
  std::filesystem::path path;
  ClientOptions options;
  LineReader reader;
  std::optional<EventSender> event_tx;
  // Its client was dropped: the socket is closed, and a command still in
  // flight ends as Closed.
  bool let_go = false;

  // Where the client is dropped: on the thread that uses it.
  void close() {
    let_go = true;
    boost::system::error_code ignored;
    socket.close(ignored);
  }
};

}  // namespace

struct DaemonClient::Impl : Connection {
  using Connection::Connection;
};

DaemonClient::DaemonClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
DaemonClient::DaemonClient(DaemonClient&&) noexcept = default;

DaemonClient& DaemonClient::operator=(DaemonClient&& other) noexcept {
  if (this == &other) return *this;
  if (impl_) impl_->close();
  impl_ = std::move(other.impl_);
  return *this;
}

DaemonClient::~DaemonClient() {
  if (impl_) impl_->close();
}

asio::awaitable<std::expected<DaemonClient, DaemonClientError>> DaemonClient::connect(std::filesystem::path socket_path,
                                                                                      ClientOptions options) {
  auto socket = co_await open_socket(socket_path, options.connect_timeout, options.check_socket_dir);
  if (!socket) co_return std::unexpected(std::move(socket.error()));
  co_return DaemonClient(std::make_shared<Impl>(std::move(*socket), std::move(socket_path), options));
}

void DaemonClient::set_event_channel(std::optional<EventSender> tx) { impl_->event_tx = std::move(tx); }

const std::filesystem::path& DaemonClient::socket_path() const { return impl_->path; }

// The connection, not this client, is what a command holds on to, from the
// call on: the client may be dropped before the answer comes.
asio::awaitable<std::expected<vorn_json::Value, DaemonClientError>> DaemonClient::request(
    zere_zover::DaemonAction action, std::optional<std::chrono::milliseconds> bound) {
  return request_on(impl_, std::move(action), bound);
}

asio::awaitable<std::expected<DaemonResponse, DaemonClientError>> DaemonClient::send(
    zere_zover::DaemonCommand command, std::optional<std::chrono::milliseconds> bound) {
  return send_on(impl_, std::move(command), bound);
}

asio::awaitable<std::expected<vorn_json::Value, DaemonClientError>> DaemonClient::request_on(
    std::shared_ptr<Impl> held, zere_zover::DaemonAction action, std::optional<std::chrono::milliseconds> bound) {
  zere_zover::DaemonCommand command{vorn_codec::to_string(vorn_codec::uuid_v4()), std::move(action)};
  auto reply = co_await send_on(std::move(held), std::move(command), bound);
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  co_return reply_result(std::move(*reply));
}

asio::awaitable<std::expected<DaemonResponse, DaemonClientError>> DaemonClient::send_on(
    std::shared_ptr<Impl> held, zere_zover::DaemonCommand command, std::optional<std::chrono::milliseconds> asked) {
  Impl& self = *held;
  if (self.options.check_socket_dir && zere_zover::carries_secret(command.action)) {
    if (auto ok = check_socket_dir(self.path.parent_path()); !ok) {
      co_return std::unexpected(DaemonClientError::unsafe_socket_dir(ok.error().to_string()));
    }
  }
  std::optional<std::chrono::milliseconds> limit = self.options.reply_timeout;
  if (asked && (!limit || *asked < *limit)) limit = asked;
  const auto bound = limit.value_or(std::chrono::milliseconds(0));
  std::optional<Clock::time_point> deadline;
  if (limit) deadline = Clock::now() + bound;
  // From here the command may reach the daemon: a failure names it. One that
  // comes of the client being dropped is the connection closed.
  auto lost = [&command, &self](DaemonClientError e) {
    if (self.let_go) e = DaemonClientError::closed();
    e.command_id = command.id;
    return std::unexpected(std::move(e));
  };
  if (self.let_go) co_return lost(DaemonClientError::closed());

  // The line may carry a password: wiped however the call ends.
  std::string line = zere_zover::to_line(command);
  const vorn_codec::TextWiper wipe_line(line);
  zere_zover::wipe_secrets(command.action);
  {
    boost::system::error_code ec;
    std::size_t written = 0;
    if (deadline) {
      asio::steady_timer timer(self.socket.get_executor(), *deadline);
      auto outcome =
          co_await (asio::async_write(self.socket, asio::buffer(line), kAsTuple) || timer.async_wait(kAsTuple));
      if (outcome.index() == 1) {
        co_return lost(DaemonClientError::send(io_error_timed_out("writing the command", millis(bound))));
      }
      std::tie(ec, written) = std::get<0>(outcome);
    } else {
      std::tie(ec, written) = co_await asio::async_write(self.socket, asio::buffer(line), kAsTuple);
    }
    if (ec) co_return lost(DaemonClientError::send(io_error(ec)));
    if (written != line.size()) co_return lost(DaemonClientError::send(io_error_other("write zero")));
  }

  for (;;) {
    auto line_read = co_await self.reader.next(deadline, bound);
    if (!line_read) co_return lost(DaemonClientError::receive(std::move(line_read.error().error)));
    if (!*line_read) co_return lost(DaemonClientError::closed());
    // The reply may carry a seed or a key: only its parsed form is kept.
    Incoming incoming = classify_line(**line_read);
    vorn_codec::wipe_text(**line_read);
    if (auto* reply = std::get_if<DaemonResponse>(&incoming)) {
      if (reply->id == command.id) co_return std::move(*reply);
      // The daemon answers a command it could not read under the empty id; one
      // command is in flight at a time, so that answer is ours.
      if (reply->id.empty() && reply->status == DaemonResponseStatus::Error) co_return std::move(*reply);
      warn(unknown_command_warning(reply->id));
    } else if (auto* event = std::get_if<zere_zover::DaemonEvent>(&incoming)) {
      if (self.event_tx) self.event_tx->send(std::move(*event));
    } else {
      warn(unrecognized_warning(std::get<Unrecognized>(incoming).line));
    }
  }
}

// ---- Event listener ----

struct EventListener::State {
  explicit State(std::shared_ptr<Connection> c) : connection(std::move(c)) {}
  std::shared_ptr<Connection> connection;
  mutable std::mutex mutex;  // guards finished
  mutable std::condition_variable cv;
  bool finished = false;

  void finish() {
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    cv.notify_all();
  }
};

namespace {

// Reads on with the connection's own reader: what it already holds past the
// last answer is the start of the event stream.
asio::awaitable<void> listen_for_events(std::shared_ptr<EventListener::State> state, EventSender tx) {
  Connection& connection = *state->connection;
  for (;;) {
    auto line = co_await connection.reader.next(std::nullopt, std::chrono::milliseconds(0));
    if (!line || !*line) break;
    auto event = zere_zover::daemon_event_from_text(**line);
    if (!event) continue;
    if (!tx.send(std::move(*event))) break;
  }
  connection.close();
  state->finish();
}

}  // namespace

EventListener DaemonClient::listen(EventSender tx) && {
  auto state = std::make_shared<EventListener::State>(std::move(impl_));
  state->connection->event_tx.reset();
  asio::co_spawn(state->connection->socket.get_executor(), listen_for_events(state, std::move(tx)), asio::detached);
  return EventListener(state);
}

void EventListener::abort() {
  auto state = state_;
  asio::post(state->connection->socket.get_executor(), [state] { state->connection->close(); });
}

bool EventListener::finished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

bool EventListener::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->finished; });
}

asio::awaitable<std::expected<EventListener, DaemonClientError>> spawn_event_listener(
    std::filesystem::path socket_path, EventSender tx, std::chrono::milliseconds connect_timeout,
    ConnectionJudge judge) {
  ClientOptions options;
  options.connect_timeout = connect_timeout;
  auto connected = co_await DaemonClient::connect(std::move(socket_path), options);
  if (!connected) co_return std::unexpected(std::move(connected.error()));
  if (judge) {
    auto [held, waiting] = event_channel();
    connected->set_event_channel(std::move(held));
    if (auto refused = co_await judge(*connected)) co_return std::unexpected(std::move(*refused));
    connected->set_event_channel(std::nullopt);
    while (auto event = waiting.try_receive()) tx.send(std::move(*event));
  }
  co_return std::move(*connected).listen(std::move(tx));
}

std::expected<vorn_json::Value, DaemonClientError> request_once(const std::filesystem::path& socket_path,
                                                                zere_zover::DaemonAction action,
                                                                ClientOptions options) {
  asio::io_context io;
  std::expected<vorn_json::Value, DaemonClientError> result = std::unexpected(DaemonClientError::closed());
  auto run = [&]() -> asio::awaitable<void> {
    auto client = co_await DaemonClient::connect(socket_path, options);
    if (!client) {
      result = std::unexpected(std::move(client.error()));
      co_return;
    }
    result = co_await client->request(std::move(action));
  };
  asio::co_spawn(io, run(), asio::detached);
  io.run();
  return result;
}

}  // namespace ziza_dodezi
