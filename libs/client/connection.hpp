// The client of the daemon's client socket: one command at a time, waiting for
// the response with the same id while passing pushed events on.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "client/error.hpp"
#include "client/event_channel.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "proto/daemon_messages.hpp"

namespace ziza_dodezi {

struct ClientOptions {
  std::chrono::milliseconds connect_timeout{5'000};
  // How long one command may wait for its reply (writing included); none waits
  // without bound. The daemon's slowest actions (swaps, sends) finish well inside it.
  std::optional<std::chrono::milliseconds> reply_timeout{std::chrono::seconds(120)};
  // A line from the daemon longer than this fails the request.
  std::size_t max_line_bytes = std::size_t{64} << 20;
  // Connect only through a private socket directory of this user's, to a
  // daemon that runs under this user's uid; and send a credential only while
  // the directory is still private.
  bool check_socket_dir = true;
};

class EventListener;

// A client's connection outlives the client while a command on it is in
// flight: dropping the client closes the connection, and that command ends as
// Closed (its answer lost) instead of reading into a connection that is gone.
class DaemonClient {
 public:
  // Opens a connection to `socket_path`; Connect on failure or time-out.
  static boost::asio::awaitable<std::expected<DaemonClient, DaemonClientError>> connect(
      std::filesystem::path socket_path, ClientOptions options = {});

  DaemonClient(DaemonClient&&) noexcept;
  // Closes the connection held before, as dropping the client does.
  DaemonClient& operator=(DaemonClient&&) noexcept;
  ~DaemonClient();

  // Sends the action under a new random id and returns the reply's data (JSON
  // null when it has none), or the failure. `bound`, when shorter than the
  // client's reply bound, bounds this reply alone.
  boost::asio::awaitable<std::expected<vorn_json::Value, DaemonClientError>> request(
      zere_zover::DaemonAction action, std::optional<std::chrono::milliseconds> bound = std::nullopt);
  // Writes one command and returns the response that carries its id.
  boost::asio::awaitable<std::expected<zere_zover::DaemonResponse, DaemonClientError>> send(
      zere_zover::DaemonCommand command, std::optional<std::chrono::milliseconds> bound = std::nullopt);

  // Where events met while waiting for a reply go; none drops them. Replaces
  // (and so releases) any sender stored before.
  void set_event_channel(std::optional<EventSender> tx);
  const std::filesystem::path& socket_path() const;

  // Turns this connection into an event listener: a task on its executor
  // passes every event line that follows to `tx` (see spawn_event_listener).
  EventListener listen(EventSender tx) &&;

 private:
  struct Impl;
  explicit DaemonClient(std::shared_ptr<Impl> impl);
  static boost::asio::awaitable<std::expected<vorn_json::Value, DaemonClientError>> request_on(
      std::shared_ptr<Impl> self, zere_zover::DaemonAction action, std::optional<std::chrono::milliseconds> bound);
  static boost::asio::awaitable<std::expected<zere_zover::DaemonResponse, DaemonClientError>> send_on(
      std::shared_ptr<Impl> self, zere_zover::DaemonCommand command, std::optional<std::chrono::milliseconds> bound);
  // Shared with every command in flight on it.
  std::shared_ptr<Impl> impl_;
};

// The handle of a running event listener. Dropping it leaves the task running.
class EventListener {
 public:
  struct State;
  explicit EventListener(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Ends the task: its connection is closed and its sender released.
  void abort();
  bool finished() const;
  // Blocks until the task has ended or the time is up; true when it has ended.
  bool wait_for(std::chrono::milliseconds timeout) const;

 private:
  std::shared_ptr<State> state_;
};

// Asks a new connection's daemon what the caller must know before using it
// (which file it serves); an error refuses the connection.
using ConnectionJudge =
    std::function<boost::asio::awaitable<std::optional<DaemonClientError>>(DaemonClient& connection)>;

// Opens a listen-only connection and starts a task on the caller's executor
// that passes every event line to `tx`; other lines are skipped. The task ends
// at the end of the stream, on a read failure or when the receiver is gone.
// With a judge, the connection is judged first, as any other connection:
// events that come meanwhile wait, and a refused connection passes none on.
boost::asio::awaitable<std::expected<EventListener, DaemonClientError>> spawn_event_listener(
    std::filesystem::path socket_path, EventSender tx,
    std::chrono::milliseconds connect_timeout = std::chrono::milliseconds(5'000), ConnectionJudge judge = {});

// For callers outside a coroutine: connects, sends one action and returns the
// result, on an I/O context of its own.
std::expected<vorn_json::Value, DaemonClientError> request_once(const std::filesystem::path& socket_path,
                                                                zere_zover::DaemonAction action,
                                                                ClientOptions options = {});

}  // namespace ziza_dodezi
