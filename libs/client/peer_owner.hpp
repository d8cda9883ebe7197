// Who owns the other end of a connection. A Unix socket tells it itself
// (SO_PEERCRED); for TCP, the kernel is asked (netlink sock_diag) about exactly
// the peer's socket of this connection, by its two addresses and ports.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>

#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

namespace ziza_dodezi {

// What the kernel says about the local socket at `peer` connected to our `local` end.
struct TcpPeerSocket {
  enum class Found : std::uint8_t {
    Live,       // one established socket with an owner: `uid` is that owner
    NotOwned,   // a socket, but closed, half-closed or without an inode: nobody's
    NoSocket,   // no local socket has these addresses (a peer on another machine)
    Failed,     // the kernel could not be asked, or its answer was not one socket
  };
  Found found = Found::Failed;
  uid_t uid = 0;
};

// One exact look-up (IPv4, IPv6 and IPv4-mapped addresses); its cost does not
// grow with the machine's sockets. A socket bound to a device is found only
// when `interface` names that device (0: none).
TcpPeerSocket tcp_peer_socket(const boost::asio::ip::tcp::endpoint& peer, const boost::asio::ip::tcp::endpoint& local,
                              unsigned interface = 0);

// Loopback, also in its IPv4-mapped form (a dual-stack socket's view of 127.0.0.1).
bool is_loopback_address(const boost::asio::ip::address& address);

// Who runs the other end of the connected Unix socket `fd`; none when that
// cannot be told: a socket that is not connected (a connection its listener
// never took has no other end) reads as no process and no owner.
std::optional<ucred> unix_peer(int fd);

enum class PeerOwnership : std::uint8_t {
  OwnUser,    // runs under this process's effective uid
  OtherUser,  // another local user
  Unknown,    // a local peer whose owner cannot be told: refused like another user
  Remote,     // another machine: no local socket, an address this machine does not hold, not on loopback
};

PeerOwnership peer_ownership(const boost::asio::local::stream_protocol::socket& socket);
PeerOwnership peer_ownership(const boost::asio::ip::tcp::socket& socket);

}  // namespace ziza_dodezi
