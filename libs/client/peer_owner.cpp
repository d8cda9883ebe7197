#include "client/peer_owner.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ziza_dodezi {

namespace {

namespace ip = boost::asio::ip;

ip::address plain(const ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
  return a;
}

// The address in the form inet_diag carries it: network byte order, IPv4 in the first word.
std::array<std::uint32_t, 4> diag_address(const ip::address& a) {
  std::array<std::uint32_t, 4> out{};
  if (a.is_v4()) {
    const auto bytes = a.to_v4().to_bytes();
    std::memcpy(out.data(), bytes.data(), bytes.size());
  } else {
    const auto bytes = a.to_v6().to_bytes();
    std::memcpy(out.data(), bytes.data(), bytes.size());
  }
  return out;
}

// Closes the netlink socket however the look-up ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// What this machine's interfaces say about a peer's address.
struct PeerInterfaces {
  std::vector<unsigned> retry;  // loopback devices, then the one holding the address
  bool address_is_ours = false;
};

ip::address address_of(const sockaddr* a) {
  if (a->sa_family == AF_INET) {
    ip::address_v4::bytes_type bytes;
    std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, bytes.size());
    return ip::address_v4(bytes);
  }
  ip::address_v6::bytes_type bytes;
  std::memcpy(bytes.data(), &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, bytes.size());
  return ip::address_v6(bytes);
}

// A connection from this machine comes in on a loopback device; a socket bound
// to the device holding its own address may also be named by that device.
PeerInterfaces interfaces_for(const ip::address& peer) {
  PeerInterfaces out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  auto add = [&out](unsigned index) {
    if (index != 0 && std::find(out.retry.begin(), out.retry.end(), index) == out.retry.end())
      out.retry.push_back(index);
  };
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if ((i->ifa_flags & IFF_LOOPBACK) != 0) add(::if_nametoindex(i->ifa_name));
  }
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) continue;
    if (plain(address_of(i->ifa_addr)) != peer) continue;
    out.address_is_ours = true;
    add(::if_nametoindex(i->ifa_name));
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

TcpPeerSocket tcp_peer_socket(const ip::tcp::endpoint& peer, const ip::tcp::endpoint& local, unsigned interface) {
  const ip::address peer_address = plain(peer.address());
  const ip::address local_address = plain(local.address());
  if (peer_address.is_v4() != local_address.is_v4()) return {};

  Fd nl{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
  if (nl.fd < 0) return {};
  // The kernel answers at once; the bound only guards against a kernel that never does.
  const timeval wait{1, 0};
  (void)::setsockopt(nl.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 body;
  } request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // No NLM_F_DUMP: the kernel looks up this one socket instead of listing all.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = peer_address.is_v4() ? AF_INET : AF_INET6;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  // The peer's socket: its own end is "source", ours is "destination".
  request.body.id.idiag_sport = htons(peer.port());
  request.body.id.idiag_dport = htons(local.port());
  const auto src = diag_address(peer_address);
  const auto dst = diag_address(local_address);
  std::memcpy(request.body.id.idiag_src, src.data(), sizeof request.body.id.idiag_src);
  std::memcpy(request.body.id.idiag_dst, dst.data(), sizeof request.body.id.idiag_dst);
  // A socket bound to a device (SO_BINDTODEVICE) is found only when its device is named.
  request.body.id.idiag_if = interface;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof request))
    return {};

  alignas(nlmsghdr) char answer[8192];
  ssize_t got;
  do {
    got = ::recv(nl.fd, answer, sizeof answer, 0);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return {};
  auto* message = reinterpret_cast<nlmsghdr*>(answer);
  int left = static_cast<int>(got);
  if (!NLMSG_OK(message, left) || message->nlmsg_seq != request.header.nlmsg_seq) return {};
  if (message->nlmsg_type == NLMSG_ERROR) {
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
    if (message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
      return {TcpPeerSocket::Found::NoSocket, 0};
    return {};
  }
  if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return {};
  // Exactly one socket answers an exact look-up; anything more is not an answer.
  auto* next = NLMSG_NEXT(message, left);
  if (NLMSG_OK(next, left) && next->nlmsg_type != NLMSG_DONE) return {};

  const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
  // The kernel may answer with a listener or another socket when this one is
  // gone. A dual-stack socket writes IPv4 addresses in their IPv6 form.
  auto as_written = [&](const ip::address& a) {
    if (socket->idiag_family == AF_INET6 && a.is_v4()) return diag_address(ip::make_address_v6(ip::v4_mapped, a.to_v4()));
    return diag_address(a);
  };
  const auto written_src = as_written(peer_address);
  const auto written_dst = as_written(local_address);
  const std::size_t width = socket->idiag_family == AF_INET ? 4 : 16;
  if (socket->id.idiag_sport != request.body.id.idiag_sport || socket->id.idiag_dport != request.body.id.idiag_dport ||
      std::memcmp(socket->id.idiag_src, written_src.data(), width) != 0 ||
      std::memcmp(socket->id.idiag_dst, written_dst.data(), width) != 0)
    return {};
  // A closed peer's leftover (FIN_WAIT, TIME_WAIT) carries uid 0 and no inode;
  // a half-closed one has said its last word. Only a live socket has an owner.
  if (socket->idiag_state != TCP_ESTABLISHED || socket->idiag_inode == 0) return {TcpPeerSocket::Found::NotOwned, 0};
  return {TcpPeerSocket::Found::Live, socket->idiag_uid};
}

bool is_loopback_address(const ip::address& address) { return plain(address).is_loopback(); }

std::optional<ucred> unix_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  // The kernel's answer for a socket without a peer: pid 0, uid and gid -1.
  if (cred.pid <= 0 || cred.uid == static_cast<uid_t>(-1)) return std::nullopt;
  return cred;
}

PeerOwnership peer_ownership(const boost::asio::local::stream_protocol::socket& socket) {
  auto fd = const_cast<boost::asio::local::stream_protocol::socket&>(socket).native_handle();
  const auto cred = unix_peer(fd);
  if (!cred) return PeerOwnership::Unknown;
  return cred->uid == ::geteuid() ? PeerOwnership::OwnUser : PeerOwnership::OtherUser;
}

PeerOwnership peer_ownership(const boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return PeerOwnership::Unknown;
  const auto local = socket.local_endpoint(ec);
  if (ec) return PeerOwnership::Unknown;
  TcpPeerSocket found = tcp_peer_socket(peer, local);
  const auto address = plain(peer.address());
  // A socket bound to a device is invisible to a look-up that names none:
  // ask again naming each device such a connection can have come in on.
  PeerInterfaces interfaces;
  if (found.found == TcpPeerSocket::Found::NoSocket) {
    interfaces = interfaces_for(address);
    for (const unsigned index : interfaces.retry) {
      found = tcp_peer_socket(peer, local, index);
      if (found.found != TcpPeerSocket::Found::NoSocket) break;
    }
  }
  switch (found.found) {
    case TcpPeerSocket::Found::Live:
      return found.uid == ::geteuid() ? PeerOwnership::OwnUser : PeerOwnership::OtherUser;
    case TcpPeerSocket::Found::NotOwned:
    case TcpPeerSocket::Found::Failed:
      return PeerOwnership::Unknown;
    case TcpPeerSocket::Found::NoSocket:
      break;
  }
  // The kernel has no local socket with these addresses. A peer on loopback,
  // one that reached a loopback address, or one whose address this machine
  // holds, is on this machine all the same: unknown. Anything else is another machine.
  if (address.is_loopback() || is_loopback_address(local.address()) || address == plain(local.address()) ||
      interfaces.address_is_ours)
    return PeerOwnership::Unknown;
  return PeerOwnership::Remote;
}

}  // namespace ziza_dodezi
