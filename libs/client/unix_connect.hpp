// Connecting to a daemon's Unix socket within a limit. A listener that takes
// no connection (suspended, or with its queue full) answers a non-blocking
// connect with EAGAIN at once and leaves a blocking one waiting for ever; a
// connection it did not take is never used as one that was made.
#pragma once

#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "client/error.hpp"

namespace ziza_dodezi {

// The address of the socket file at `path`; none when the path is too long for one.
std::optional<sockaddr_un> unix_address(const std::filesystem::path& path);

// What one connect on a non-blocking socket came to.
enum class ConnectStep : std::uint8_t {
  Connected,
  NotTaken,  // a listener is there but took no connection (yet)
  Failed,    // nothing listens there, or the socket cannot connect at all
};
struct ConnectAttempt {
  ConnectStep step = ConnectStep::Failed;
  int error = 0;  // errno of a failed attempt
};

// One attempt on the non-blocking socket `fd`, without waiting.
ConnectAttempt connect_now(int fd, const sockaddr_un& address);

// Connects `socket` (opened here, left non-blocking) to `path`, trying again
// while the listener takes no connection; at the limit, a time-out.
boost::asio::awaitable<std::expected<void, IoError>> connect_within(
    boost::asio::local::stream_protocol::socket& socket, const std::filesystem::path& path,
    std::chrono::milliseconds limit);

}  // namespace ziza_dodezi
