// A scripted stand-in for the daemon's client socket, in a private temporary
// directory. Each connection reads command lines and answers each with the
// lines the script returns for it ("{id}" replaced by the command's id).
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "../support/temp_dir.hpp"
#include "proto/daemon_messages.hpp"

namespace fake {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;

struct Script {
  // Lines to write once a connection opens, before any command.
  std::vector<std::string> greeting;
  // Lines to answer one command line with; "{id}" is the command's id.
  std::function<std::vector<std::string>(const std::string& line)> answer;
  // Close the connection after answering the first command.
  bool close_after_answer = false;
};

inline std::string with_id(std::string text, const std::string& id) {
  for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at + id.size())) {
    text.replace(at, 4, id);
  }
  return text;
}

class FakeDaemon {
 public:
  FakeDaemon(asio::io_context& io, Script script)
      : socket_path(dir.path() / "vorn.sock"), acceptor_(io, asio::local::stream_protocol::endpoint(socket_path.string())),
        script_(std::move(script)) {
    asio::co_spawn(io, accept_loop(), asio::detached);
  }
  void stop() {
    boost::system::error_code ec;
    acceptor_.close(ec);
    for (auto& s : sockets_) s->close(ec);
  }

  vorn_test::TempDir dir;
  std::filesystem::path socket_path;
  std::vector<std::string> received;  // command lines, as written by the client

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      auto shared = std::make_shared<Socket>(std::move(socket));
      sockets_.push_back(shared);
      asio::co_spawn(acceptor_.get_executor(), serve(shared), asio::detached);
    }
  }

  asio::awaitable<void> serve(std::shared_ptr<Socket> socket) {
    constexpr auto tuple = asio::as_tuple(asio::use_awaitable);
    for (const auto& line : script_.greeting) co_await asio::async_write(*socket, asio::buffer(line), tuple);
    std::string buffer;
    for (;;) {
      auto [ec, n] = co_await asio::async_read_until(*socket, asio::dynamic_buffer(buffer), '\n', tuple);
      if (ec) co_return;
      std::string line = buffer.substr(0, n - 1);
      buffer.erase(0, n);
      received.push_back(line);
      std::string id;
      if (auto command = zere_zover::daemon_command_from_text(line)) id = command->id;
      std::string out;
      if (script_.answer) {
        for (const auto& l : script_.answer(line)) out += with_id(l, id);
      }
      if (!out.empty()) co_await asio::async_write(*socket, asio::buffer(out), tuple);
      if (script_.close_after_answer) {
        boost::system::error_code ignored;
        socket->shutdown(Socket::shutdown_both, ignored);
        socket->close(ignored);
        co_return;
      }
    }
  }

  asio::local::stream_protocol::acceptor acceptor_;
  Script script_;
  std::vector<std::shared_ptr<Socket>> sockets_;
};

// Runs `body` as a coroutine on `io` until it finishes, then stops `io`.
template <class F>
void run(asio::io_context& io, F body) {
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await body();
        io.stop();
      },
      asio::detached);
  io.run_for(std::chrono::seconds(20));
}

}  // namespace fake
