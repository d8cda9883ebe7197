#include "client/peer_owner.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ziza_dodezi {

namespace {

std::uint32_t host_word(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::string proc_net_address(const boost::asio::ip::address& address, unsigned short port) {
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return fmt::format("{:08X}:{:04X}", host_word(bytes.data()), port);
  }
  const auto bytes = address.to_v6().to_bytes();
  std::string out;
  for (int i = 0; i < 4; ++i) out += fmt::format("{:08X}", host_word(bytes.data() + 4 * i));
  return out + fmt::format(":{:04X}", port);
}

std::optional<uid_t> find_socket_owner(std::string_view table, std::string_view own, std::string_view remote) {
  std::size_t pos = 0;
  bool header = true;
  while (pos < table.size()) {
    std::size_t nl = table.find('\n', pos);
    std::string_view line = table.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? table.size() : nl + 1;
    if (std::exchange(header, false)) continue;
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
    auto f = fields(line);
    if (f.size() < 8 || f[1] != own || f[2] != remote) continue;
    uid_t uid = 0;
    for (char c : f[7]) {
      if (c < '0' || c > '9') return std::nullopt;
      uid = uid * 10 + static_cast<uid_t>(c - '0');
    }
    return uid;
  }
  return std::nullopt;
}

std::optional<uid_t> tcp_peer_owner(const boost::asio::ip::tcp::endpoint& peer,
                                    const boost::asio::ip::tcp::endpoint& local, const std::filesystem::path& net_dir) {
  namespace ip = boost::asio::ip;
  auto as_v4 = [](const ip::address& a) -> std::optional<ip::address_v4> {
    if (a.is_v4()) return a.to_v4();
    if (a.to_v6().is_v4_mapped()) return ip::make_address_v4(ip::v4_mapped, a.to_v6());
    return std::nullopt;
  };
  const auto peer_v4 = as_v4(peer.address());
  const auto local_v4 = as_v4(local.address());
  // An IPv4 peer may hold an IPv4 socket (tcp) or a dual-stack one (tcp6).
  if (peer_v4 && local_v4) {
    const std::string table = read_all(net_dir / "tcp");
    if (auto uid = find_socket_owner(table, proc_net_address(*peer_v4, peer.port()),
                                     proc_net_address(*local_v4, local.port())))
      return uid;
    const std::string table6 = read_all(net_dir / "tcp6");
    return find_socket_owner(table6,
                             proc_net_address(ip::make_address_v6(ip::v4_mapped, *peer_v4), peer.port()),
                             proc_net_address(ip::make_address_v6(ip::v4_mapped, *local_v4), local.port()));
  }
  const std::string table6 = read_all(net_dir / "tcp6");
  return find_socket_owner(table6, proc_net_address(peer.address(), peer.port()),
                           proc_net_address(local.address(), local.port()));
}

PeerOwnership peer_ownership(const boost::asio::local::stream_protocol::socket& socket) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  auto fd = const_cast<boost::asio::local::stream_protocol::socket&>(socket).native_handle();
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return PeerOwnership::Unknown;
  return cred.uid == ::geteuid() ? PeerOwnership::OwnUser : PeerOwnership::OtherUser;
}

PeerOwnership peer_ownership(const boost::asio::ip::tcp::socket& socket, const std::filesystem::path& net_dir) {
  boost::system::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return PeerOwnership::Unknown;
  const auto local = socket.local_endpoint(ec);
  if (ec) return PeerOwnership::Unknown;
  if (auto owner = tcp_peer_owner(peer, local, net_dir))
    return *owner == ::geteuid() ? PeerOwnership::OwnUser : PeerOwnership::OtherUser;
  // No line names the peer. Every local socket is listed, so a peer on
  // loopback (or any peer, when the tables cannot be read) is one whose owner
  // cannot be told; a readable table without it means another machine.
  const bool readable = std::ifstream(net_dir / "tcp").good() || std::ifstream(net_dir / "tcp6").good();
  auto plain = [](boost::asio::ip::address a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return boost::asio::ip::address(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()));
    return a;
  };
  const auto address = plain(peer.address());
  // A peer that connected from the very address it reached is on this machine.
  if (!readable || address.is_loopback() || address == plain(local.address())) return PeerOwnership::Unknown;
  return PeerOwnership::Remote;
}

}  // namespace ziza_dodezi
