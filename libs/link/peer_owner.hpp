// Who owns the other end of a loopback TCP connection: the kernel's tables of
// TCP sockets (/proc/net/tcp and /proc/net/tcp6) list every local socket with
// its two addresses and its owner's uid.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace vorn_link {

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

}  // namespace vorn_link
