#include "tui/daemon_link.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "client/connection.hpp"
#include "tui/panic_hook.hpp"

namespace vorn::tui {

namespace asio = boost::asio;
using ziza_dodezi::DaemonClient;
using ziza_dodezi::DaemonClientError;

namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLongestRetry = std::chrono::milliseconds(4'000);
// A reconnect runs on the UI task: a socket that does not answer at once is down.
constexpr auto kReconnectLimit = std::chrono::milliseconds(1'000);

// Failures that mean the connection itself is gone, not that the daemon said no.
bool connection_failed(const DaemonClientError& e) {
  switch (e.kind) {
    case DaemonClientError::Kind::Connect:
    case DaemonClientError::Kind::Send:
    case DaemonClientError::Kind::Receive:
    case DaemonClientError::Kind::Closed: return true;
    case DaemonClientError::Kind::Serialization:
    case DaemonClientError::Kind::DaemonError:
    case DaemonClientError::Kind::PasswordRequired:
    case DaemonClientError::Kind::UnsafeSocketDir: return false;
  }
  return false;
}

}  // namespace

struct DaemonLink::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::filesystem::path socket;
  std::optional<ziza_dodezi::EventSender> events;
  // Both touched only by the UI task, between the I/O thread's runs of `run`.
  std::optional<DaemonClient> client;
  std::optional<ziza_dodezi::EventListener> listener;
  bool up = false;
  bool loss_reported = false;
  std::chrono::steady_clock::duration retry_after = kFirstRetry;
  std::optional<std::chrono::steady_clock::time_point> next_attempt;

  // Runs `op` on the I/O thread and waits for its result.
  template <class T>
  T run(std::function<asio::awaitable<T>()> op) {
    std::optional<T> out;
    std::promise<void> done;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { out.emplace(co_await op()); },
        [&done](std::exception_ptr failure) {
          if (failure) {
            done.set_exception(failure);
          } else {
            done.set_value();
          }
        });
    done.get_future().get();
    return std::move(*out);
  }

  std::optional<DaemonClientError> connect(std::chrono::milliseconds limit) {
    ziza_dodezi::ClientOptions options;
    options.connect_timeout = limit;
    auto connected = run<std::expected<DaemonClient, DaemonClientError>>(
        [path = socket, options]() { return DaemonClient::connect(path, options); });
    if (!connected) return std::move(connected.error());
    auto listening = run<std::expected<ziza_dodezi::EventListener, DaemonClientError>>(
        [path = socket, tx = *events, limit]() { return ziza_dodezi::spawn_event_listener(path, tx, limit); });
    if (!listening) return std::move(listening.error());
    client.emplace(std::move(*connected));
    listener.emplace(std::move(*listening));
    up = true;
    loss_reported = false;
    retry_after = kFirstRetry;
    next_attempt.reset();
    return std::nullopt;
  }

  // Drops both connections; the event listener is ended so it cannot deliver
  // a stale stream after the new one.
  void go_down() {
    up = false;
    if (listener) listener->abort();
    listener.reset();
    if (client) {
      // Closed on the I/O thread, where its socket lives.
      auto dropped = std::make_shared<std::optional<DaemonClient>>(std::move(client));
      client.reset();
      asio::post(io, [dropped]() mutable { dropped->reset(); });
    }
  }

  ~Impl() {
    work.reset();
    if (listener) listener->abort();
    io.stop();
    if (thread.joinable()) thread.join();
  }
};

DaemonLink::DaemonLink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DaemonLink::~DaemonLink() = default;

std::expected<std::unique_ptr<DaemonLink>, DaemonClientError> DaemonLink::open(std::filesystem::path client_socket,
                                                                                 ziza_dodezi::EventSender events) {
  auto impl = std::make_unique<Impl>();
  Impl* raw = impl.get();
  raw->socket = std::move(client_socket);
  raw->events = std::move(events);
  raw->thread = std::thread([raw] { raw->io.run(); });
  if (auto failed = raw->connect(std::chrono::milliseconds(5'000))) return std::unexpected(std::move(*failed));
  return std::unique_ptr<DaemonLink>(new DaemonLink(std::move(impl)));
}

std::expected<vorn_json::Value, DaemonClientError> DaemonLink::request(zere_zover::DaemonAction action) {
  Impl* raw = impl_.get();
  if (!raw->up || !raw->client) return std::unexpected(DaemonClientError::closed());
  auto reply = raw->run<std::expected<vorn_json::Value, DaemonClientError>>(
      [raw, action = std::move(action)]() mutable { return raw->client->request(std::move(action)); });
  if (!reply && connection_failed(reply.error())) raw->go_down();
  return reply;
}

LinkChange DaemonLink::tend(std::chrono::steady_clock::time_point now) {
  Impl* raw = impl_.get();
  if (raw->up && raw->listener && raw->listener->finished()) raw->go_down();
  if (raw->up) return LinkChange::None;
  if (!raw->loss_reported) {
    raw->loss_reported = true;
    raw->next_attempt = now + raw->retry_after;
    return LinkChange::Lost;
  }
  if (raw->next_attempt && now < *raw->next_attempt) return LinkChange::None;
  if (!raw->connect(kReconnectLimit)) return LinkChange::Restored;
  raw->retry_after = std::min<std::chrono::steady_clock::duration>(raw->retry_after * 2, kLongestRetry);
  raw->next_attempt = now + raw->retry_after;
  return LinkChange::None;
}

bool DaemonLink::connected() const { return impl_->up; }

void DaemonLink::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(impl_->io, std::move(task), crash_on_exception);
}

}  // namespace vorn::tui
