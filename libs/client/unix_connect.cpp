/*
 * Makes a Unix socket address and connects a non-blocking socket to it. connect_now makes one
 * connect and sorts the result into connected, not taken yet, or failed. connect_within opens the
 * socket and calls connect_now repeatedly, waiting kAskAgain between NotTaken results. It stops on
 * a connection, a hard failure, the deadline or a failed wait.
 */
#include "client/unix_connect.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ziza_dodezi {

namespace {

using Clock = std::chrono::steady_clock;

// A full queue cannot be waited on: the listener is asked again this often.
constexpr std::chrono::milliseconds kAskAgain{50};

}  // namespace

std::optional<sockaddr_un> unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // memcpy also copies the terminating NUL, so a path of sizeof sun_path characters or more is
  // refused, as is an empty one.
  if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

ConnectAttempt connect_now(int fd, const sockaddr_un& address) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return {ConnectStep::Connected, 0};
    const int error = errno;
    // An interrupted connect is simply issued again on the same socket.
    if (error == EINTR) continue;
    // An attempt left in progress by an earlier call has completed.
    if (error == EISCONN) return {ConnectStep::Connected, 0};
    // EAGAIN: the listener's queue is full; the others: under way, not made.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EALREADY)
      return {ConnectStep::NotTaken, error};
    return {ConnectStep::Failed, error};
  }
}

boost::asio::awaitable<std::expected<void, IoError>> connect_within(
    boost::asio::local::stream_protocol::socket& socket, const std::filesystem::path& path,
    std::chrono::milliseconds limit) {
  const auto address = unix_address(path);
  // An empty or over-long path is reported as ENAMETOOLONG.
  if (!address) co_return std::unexpected(io_error_from_errno(ENAMETOOLONG));
  boost::system::error_code ec;
  socket.open(boost::asio::local::stream_protocol(), ec);
  // Without non-blocking mode, connect on a listener that takes nothing would block instead of
  // returning EAGAIN to connect_now.
  if (!ec) socket.native_non_blocking(true, ec);
  if (ec) co_return std::unexpected(io_error_from_errno(ec.value()));
  const auto deadline = Clock::now() + limit;
  boost::asio::steady_timer pause(socket.get_executor());
  for (;;) {
    const ConnectAttempt attempt = connect_now(socket.native_handle(), *address);
    switch (attempt.step) {
      case ConnectStep::Connected:
        co_return std::expected<void, IoError>{};
      case ConnectStep::Failed:
        co_return std::unexpected(io_error_from_errno(attempt.error));
      case ConnectStep::NotTaken:
        break;
    }
    const auto now = Clock::now();
    if (now >= deadline)
      co_return std::unexpected(io_error_timed_out("waiting for the daemon to take the connection", limit.count()));
    // The pause is capped at the deadline: with a limit of 120 ms the waits are 50, 50 and then 20
    // ms, after which the next NotTaken times out.
    pause.expires_at(std::min(now + kAskAgain, deadline));
    auto [waited] = co_await pause.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    // Any error from the wait, such as a cancelled timer, ends the attempt as ECANCELED.
    if (waited) co_return std::unexpected(io_error_from_errno(ECANCELED));
  }
}

}  // namespace ziza_dodezi
