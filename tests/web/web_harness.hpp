// A scripted daemon on a Unix socket, the web server on a free loopback port, and
// a small blocking HTTP client, each on its own thread.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "../support/temp_dir.hpp"
#include "proto/daemon_messages.hpp"
#include "web/server.hpp"

namespace webtest {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// Answers every command line with the lines `answer` returns ("{id}" is replaced
// by the command's id) and records the lines it received.
class FakeDaemon {
 public:
  using Answer = std::function<std::vector<std::string>(const std::string& line)>;

  explicit FakeDaemon(Answer answer = nullptr)
      : answer_(std::move(answer)),
        acceptor_(io_, asio::local::stream_protocol::endpoint((dir.path() / "vorn.sock").string())) {
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeDaemon() {
    io_.stop();
    thread_.join();
  }

  std::vector<std::string> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // The "action" member of the last command, as compact JSON.
  std::string last_action() const;
  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }
  std::size_t open_connections() const {
    std::lock_guard lock(mutex_);
    return open_;
  }
  // Writes one line to every open connection.
  void push(const std::string& line) {
    asio::post(io_, [this, line] {
      for (auto& s : sockets_) {
        if (!s->is_open()) continue;
        auto text = std::make_shared<std::string>(line);
        asio::async_write(*s, asio::buffer(*text), [text](auto, auto) {});
      }
    });
  }
  // Closes every connection from the daemon's side.
  void drop_all() {
    asio::post(io_, [this] {
      boost::system::error_code ignored;
      for (auto& s : sockets_) s->close(ignored);
    });
  }

  vorn_test::TempDir dir;

 private:
  using Socket = asio::local::stream_protocol::socket;

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
      if (ec) {
        // Out of descriptors for a moment, as a test may make it: try again, as
        // the real daemon does, rather than stop answering.
        asio::steady_timer pause(io_, std::chrono::milliseconds(10));
        co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        continue;
      }
      auto shared = std::make_shared<Socket>(std::move(socket));
      sockets_.push_back(shared);
      {
        std::lock_guard lock(mutex_);
        ++connections_;
        ++open_;
      }
      asio::co_spawn(io_, serve(shared), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::shared_ptr<Socket> socket) {
    constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
    std::string buffer;
    for (;;) {
      auto [ec, n] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer), '\n', tuple);
      if (ec) break;
      std::string line = buffer.substr(0, n - 1);
      buffer.erase(0, n);
      {
        std::lock_guard lock(mutex_);
        received_.push_back(line);
      }
      std::string id;
      if (auto command = zere_zover::daemon_command_from_text(line)) id = command->id;
      std::string out;
      if (answer_) {
        for (auto l : answer_(line)) {
          for (auto at = l.find("{id}"); at != std::string::npos; at = l.find("{id}")) l.replace(at, 4, id);
          out += l;
        }
      }
      if (!out.empty()) co_await asio::async_write(*socket, asio::buffer(out), tuple);
    }
    std::lock_guard lock(mutex_);
    --open_;
  }

  Answer answer_;
  asio::io_context io_;
  asio::local::stream_protocol::acceptor acceptor_;
  std::vector<std::shared_ptr<Socket>> sockets_;
  mutable std::mutex mutex_;
  std::vector<std::string> received_;
  std::size_t connections_ = 0;
  std::size_t open_ = 0;
  std::thread thread_;
};

// The daemon's status (a JSON text) naming `file`, which must be there, as the one it serves.
inline std::string status_naming(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("no " + file.string());
  return R"({"status":"running","pid":7,"device_name":"d","database":")" + file.string() +
         R"(","database_device":)" + std::to_string(st.st_dev) + R"(,"database_inode":)" + std::to_string(st.st_ino) +
         "}";
}

// A daemon that answers every command "ok" with `data` (a JSON text).
inline FakeDaemon::Answer answer_ok(std::string data) {
  return [data](const std::string&) {
    return std::vector<std::string>{R"({"id":"{id}","status":"ok","data":)" + data + "}\n"};
  };
}

class Server {
 public:
  explicit Server(std::filesystem::path socket_dir, vorn_web::ServerOptions options = {})
      : Server(vorn_web::WebState{std::move(socket_dir)}, options) {}
  explicit Server(vorn_web::WebState state, vorn_web::ServerOptions options = {}) {
    options.threads = 2;
    auto bound = vorn_web::WebServer::bind(vorn_web::BindAddress{"127.0.0.1", 0}, std::move(state), options);
    if (!bound) throw std::runtime_error(bound.error());
    server_ = std::move(*bound);
    thread_ = std::thread([this] { (void)server_->run(); });
  }
  ~Server() {
    server_->stop();
    thread_.join();
  }
  std::uint16_t port() const { return server_->port(); }

 private:
  std::unique_ptr<vorn_web::WebServer> server_;
  std::thread thread_;
};

struct Reply {
  unsigned status = 0;
  std::string content_type;
  std::string body;
  std::string frame_options;
  std::string content_policy;
  std::string cache_control;
};

struct Call {
  std::string method = "GET";
  std::string target;
  std::optional<std::string> body;
  std::optional<std::string> content_type = std::string("application/json");
  std::optional<std::string> host;  // default: 127.0.0.1:<port>
  std::optional<std::string> origin;
  std::vector<std::pair<std::string, std::string>> headers;
};

Reply call(std::uint16_t port, const Call& c);
inline Reply get(std::uint16_t port, std::string target) {
  Call c;
  c.target = std::move(target);
  return call(port, c);
}
inline Reply post(std::uint16_t port, std::string target, std::string body) {
  Call c;
  c.method = "POST";
  c.target = std::move(target);
  c.body = std::move(body);
  return call(port, c);
}

}  // namespace webtest
