#include "link/run_mcp.hpp"

#include <unistd.h>

#include <csignal>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "link/http_transport.hpp"
#include "link/log.hpp"
#include "link/stdio_transport.hpp"

namespace vorn_link {

namespace asio = boost::asio;

asio::awaitable<std::expected<void, LinkError>> run_mcp_async(TransportMode mode, std::optional<std::string> bind,
                                                              std::optional<std::string> socket_path) {
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  if (mode == TransportMode::Stdio) {
    // An agent gone from its end of standard output makes a write fail, not
    // end the bridge before it told the daemon the answer reached nobody.
    std::signal(SIGPIPE, SIG_IGN);
    log::keep_stdout_clean();
    log::info(log::kServer, "Starting VORN Link server (stdio)");
    auto r = co_await asio::co_spawn(strand, serve_stdio(STDIN_FILENO, STDOUT_FILENO, std::move(socket_path)), asio::use_awaitable);
    co_return r;
  }
  const std::string address = bind ? *bind : std::string(kDefaultHttpBind);
  log::info(log::kServer, "Starting VORN Link server (HTTP) on " + address);
  auto r = co_await asio::co_spawn(strand, serve_http_until_interrupt(address, std::move(socket_path)), asio::use_awaitable);
  co_return r;
}

std::expected<void, LinkError> run_mcp(TransportMode mode, std::optional<std::string> bind,
                                       std::optional<std::string> socket_path) {
  // One thread serves everything: the work is waiting on sockets.
  asio::io_context io(1);
  std::expected<void, LinkError> outcome = std::unexpected(LinkError{"server did not run"});
  asio::co_spawn(io, run_mcp_async(mode, std::move(bind), std::move(socket_path)), [&](std::exception_ptr e, std::expected<void, LinkError> r) {
    outcome = e ? std::expected<void, LinkError>(std::unexpected(LinkError{"server task failed"})) : std::move(r);
    io.stop();  // calls cancelled at the end of input may still be unwinding
  });
  io.run();
  return outcome;
}

}  // namespace vorn_link
