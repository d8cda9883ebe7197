#include "tui/daemon_link.hpp"

#include <future>
#include <optional>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "client/connection.hpp"
#include "tui/panic_hook.hpp"

namespace vorn::tui {

namespace asio = boost::asio;
using ziza_dodezi::DaemonClient;
using ziza_dodezi::DaemonClientError;

struct DaemonLink::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::optional<DaemonClient> client;  // used only on the I/O thread
  std::optional<ziza_dodezi::EventListener> listener;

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
  raw->thread = std::thread([raw] { raw->io.run(); });
  auto connected = raw->run<std::expected<DaemonClient, DaemonClientError>>(
      [client_socket]() { return DaemonClient::connect(client_socket); });
  if (!connected) return std::unexpected(std::move(connected.error()));
  raw->client.emplace(std::move(*connected));
  auto listening = raw->run<std::expected<ziza_dodezi::EventListener, DaemonClientError>>(
      [client_socket, events]() { return ziza_dodezi::spawn_event_listener(client_socket, events); });
  if (!listening) return std::unexpected(std::move(listening.error()));
  raw->listener.emplace(std::move(*listening));
  return std::unique_ptr<DaemonLink>(new DaemonLink(std::move(impl)));
}

std::expected<vorn_json::Value, DaemonClientError> DaemonLink::request(zere_zover::DaemonAction action) {
  Impl* raw = impl_.get();
  return raw->run<std::expected<vorn_json::Value, DaemonClientError>>(
      [raw, action = std::move(action)]() mutable { return raw->client->request(std::move(action)); });
}

void DaemonLink::spawn(std::function<asio::awaitable<void>()> task) {
  asio::co_spawn(impl_->io, std::move(task), crash_on_exception);
}

}  // namespace vorn::tui
