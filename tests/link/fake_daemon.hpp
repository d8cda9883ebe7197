// A stand-in for the daemon's agent socket: records each request line and
// answers what the test tells it to, on a private temporary directory.
#pragma once

#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/scoped_env.hpp"
#include "proto/relay_message.hpp"

namespace link_test {

namespace asio = boost::asio;

inline std::filesystem::path make_private_dir(const char* prefix = "vorn-link-XXXXXX") {
  std::string pattern = (std::filesystem::temp_directory_path() / prefix).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The "type" of a request line, bare or inside an envelope (a bridge's too).
inline std::string request_type(const std::string& line) {
  auto bridged = zere_zover::bridged_line_from_text(line);
  if (!bridged) return {};
  return std::string(zere_zover::tag(bridged->envelope.request));
}

class FakeDaemon {
 public:
  // Answers with the text returned for the request line; an empty text closes
  // the connection without an answer.
  using Responder = std::function<std::string(const std::string& request)>;

  explicit FakeDaemon(Responder responder = {})
      : dir_(make_private_dir()),
        path_((dir_ / "link.sock").string()),
        responder_(std::move(responder)),
        acceptor_(io_, asio::local::stream_protocol::endpoint(path_)) {
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeDaemon() {
    io_.stop();
    thread_.join();
    std::filesystem::remove_all(dir_);
  }

  const std::string& path() const { return path_; }
  const std::filesystem::path& dir() const { return dir_; }

  void respond(Responder r) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(r);
  }
  // The same line for every request.
  void answer(std::string line) {
    respond([line](const std::string&) { return line; });
  }

  // Request bytes received, one entry per connection, line feed included.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // What each answered connection sent after its answer, in the order they closed.
  std::vector<std::string> receipts() const {
    std::lock_guard lock(mutex_);
    return receipts_;
  }
  // Holds the answer to requests of one type back for a while.
  void delay(std::string type, std::chrono::milliseconds how_long) {
    std::lock_guard lock(mutex_);
    delays_[std::move(type)] = how_long;
  }

  // "request" and "answer" in the order they happened.
  std::vector<std::string> timeline() const {
    std::lock_guard lock(mutex_);
    return timeline_;
  }

  // Connections that sent nothing (health probes).
  int silent_connections() const {
    std::lock_guard lock(mutex_);
    return silent_;
  }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      boost::system::error_code ec;
      asio::local::stream_protocol::socket socket(io_);
      co_await acceptor_.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(asio::local::stream_protocol::socket socket) {
    std::string received;
    char buf[4096];
    // One request line; a bridge that pays keeps its side open for the receipt.
    while (received.find('\n') == std::string::npos) {
      boost::system::error_code ec;
      std::size_t n = co_await socket.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      received.append(buf, n);
    }
    std::string reply;
    std::chrono::milliseconds wait{0};
    {
      std::lock_guard lock(mutex_);
      if (received.empty()) {
        ++silent_;
        co_return;
      }
      requests_.push_back(received);
      timeline_.push_back("request");
      if (responder_) reply = responder_(received);
      if (auto it = delays_.find(request_type(received)); it != delays_.end()) wait = it->second;
    }
    if (wait.count() > 0) {
      asio::steady_timer timer(io_, wait);
      boost::system::error_code ec;
      co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (reply.empty()) co_return;
    {
      std::lock_guard lock(mutex_);
      timeline_.push_back("answer");
    }
    boost::system::error_code ec;
    co_await asio::async_write(socket, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, ec));
    // Whatever follows the answer until the bridge closes: its receipt, if any.
    std::string after;
    for (;;) {
      std::size_t n = co_await socket.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      after.append(buf, n);
    }
    std::lock_guard lock(mutex_);
    receipts_.push_back(std::move(after));
  }

  std::filesystem::path dir_;
  std::string path_;
  mutable std::mutex mutex_;
  Responder responder_;
  std::vector<std::string> requests_;
  std::vector<std::string> receipts_;
  std::vector<std::string> timeline_;
  int silent_ = 0;
  std::map<std::string, std::chrono::milliseconds> delays_;
  asio::io_context io_;
  asio::local::stream_protocol::acceptor acceptor_;
  std::thread thread_;
};

// Runs a coroutine to completion on a fresh one-thread context.
template <class T>
T run_blocking(asio::awaitable<T> work) {
  asio::io_context io;
  std::optional<T> out;
  asio::co_spawn(io, std::move(work), [&](std::exception_ptr e, T v) {
    if (e) std::rethrow_exception(e);
    out = std::move(v);
  });
  io.run();
  return std::move(*out);
}

// Points the agent socket lookup at `path` for one test.
class SocketPathEnv {
 public:
  explicit SocketPathEnv(const std::string& path) { env_.set("VORN_SOCKET_PATH", path); }

 private:
  vorn_test::ScopedEnv env_;
};

}  // namespace link_test
