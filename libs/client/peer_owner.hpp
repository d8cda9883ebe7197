// Who owns the other end of a connection. A Unix socket tells it itself
// (SO_PEERCRED); for TCP, the kernel's tables of TCP sockets (/proc/net/tcp and
// /proc/net/tcp6) list every local socket with its two addresses and its
// owner's uid.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

namespace ziza_dodezi {

// An address and port as the tables write them: "0100007F:1F90" (IPv4) or 32
// hex digits and the port (IPv6), each 32-bit word in the host's byte order.
std::string proc_net_address(const boost::asio::ip::address& address, unsigned short port);

// The uid column of the line whose local address is `own` and whose remote
// address is `remote`, in one table's text.
std::optional<uid_t> find_socket_owner(std::string_view table, std::string_view own, std::string_view remote);

// The uid owning the socket at `peer` connected to our `local` end; none when
// the tables do not list it (a peer on another machine).
std::optional<uid_t> tcp_peer_owner(const boost::asio::ip::tcp::endpoint& peer,
                                    const boost::asio::ip::tcp::endpoint& local,
                                    const std::filesystem::path& net_dir = "/proc/net");

enum class PeerOwnership : std::uint8_t {
  OwnUser,    // runs under this process's effective uid
  OtherUser,  // another local user
  Unknown,    // a local peer whose owner cannot be told: refused like another user
  Remote,     // another machine (a TCP peer no table lists, not on loopback)
};

PeerOwnership peer_ownership(const boost::asio::local::stream_protocol::socket& socket);
PeerOwnership peer_ownership(const boost::asio::ip::tcp::socket& socket, const std::filesystem::path& net_dir = "/proc/net");

}  // namespace ziza_dodezi
