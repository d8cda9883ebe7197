/*
 * Binds TCP acceptors on a set of addresses, all sharing one port, and adds the loopback twin of
 * each loopback address. listen_tcp first lists the distinct wanted addresses in order, then the
 * twins nobody named. It then binds each one in turn through listen_on. When the asked port is 0,
 * the port the kernel picks for the first bound address is used for all the rest. If that port
 * turns out to be in use on a later address, every acceptor is dropped and the whole set is tried
 * again, up to kPortAttempts times.
 */
#include "client/tcp_listen.hpp"

#include "client/error.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/v6_only.hpp>

namespace ziza_dodezi {
namespace {

namespace ip = boost::asio::ip;
using ip::tcp;

// Attempts at a port free on every address when the kernel picks it.
constexpr int kPortAttempts = 16;

// Only the IPv4 and IPv6 loopback addresses pair with each other, so only loopback endpoints gain
// an extra listener.
std::optional<ip::address> loopback_twin(const ip::address& a) {
  if (a == ip::address(ip::address_v4::loopback())) return ip::address(ip::address_v6::loopback());
  if (a == ip::address(ip::address_v6::loopback())) return ip::address(ip::address_v4::loopback());
  return std::nullopt;
}

// Both errors mean the address family or address does not exist on this machine; listen_tcp
// forgives this only for twins.
bool missing_on_this_machine(const boost::system::error_code& ec) {
  return ec == boost::asio::error::address_family_not_supported || ec.value() == EADDRNOTAVAIL;
}

// Each step runs only if the one before succeeded, and the first error is returned. Only the
// unspecified "::" is left dual-stack; a specific IPv6 address is set v6-only so it does not also
// claim IPv4.
boost::system::error_code listen_on(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec && endpoint.address().is_v6()) acceptor.set_option(ip::v6_only(!endpoint.address().is_unspecified()), ec);
  if (!ec) acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  return ec;
}

}  // namespace

std::string endpoint_text(const tcp::endpoint& endpoint) {
  if (endpoint.address().is_v6()) return fmt::format("[{}]:{}", endpoint.address().to_string(), endpoint.port());
  return fmt::format("{}:{}", endpoint.address().to_string(), endpoint.port());
}

std::string ListenFailure::to_string() const {
  // System and generic errors are worded as other OS errors are, through io_error_from_errno; any
  // other category uses its own message.
  const bool system = code.category() == boost::system::system_category() ||
                      code.category() == boost::system::generic_category();
  return fmt::format("cannot listen on {}: {}", endpoint_text(endpoint),
                     system ? io_error_from_errno(code.value()).to_string() : code.message());
}

std::expected<TcpListeners, ListenFailure> listen_tcp(const boost::asio::any_io_executor& executor,
                                                      const std::vector<tcp::endpoint>& wanted) {
  // What is wanted first, then the twins nobody named.
  std::vector<ip::address> addresses;
  for (const auto& e : wanted)
    if (std::find(addresses.begin(), addresses.end(), e.address()) == addresses.end()) addresses.push_back(e.address());
  std::vector<ip::address> twins;
  for (const auto& a : addresses) {
    const auto twin = loopback_twin(a);
    if (twin && std::find(addresses.begin(), addresses.end(), *twin) == addresses.end()) twins.push_back(*twin);
  }
  // The port comes from the first endpoint only. With no endpoints, nothing is bound, nothing
  // fails and no retry is set, so invalid_argument is returned with a default endpoint.
  const std::uint16_t asked = wanted.empty() ? 0 : wanted.front().port();
  boost::system::error_code last = boost::asio::error::invalid_argument;
  tcp::endpoint failed_on = wanted.empty() ? tcp::endpoint() : wanted.front();
  for (int attempt = 0; attempt < (asked == 0 ? kPortAttempts : 1); ++attempt) {
    TcpListeners out;
    out.port = asked;
    bool retry = false;
    bool failed = false;
    for (std::size_t i = 0; i < addresses.size() + twins.size(); ++i) {
      const bool twin = i >= addresses.size();
      const ip::address& address = twin ? twins[i - addresses.size()] : addresses[i];
      tcp::acceptor acceptor(executor);
      failed_on = tcp::endpoint(address, out.port);
      last = listen_on(acceptor, failed_on);
      if (!last) {
        if (out.port == 0) out.port = acceptor.local_endpoint().port();
        out.acceptors.push_back(std::move(acceptor));
        out.owned.push_back(address);
        continue;
      }
      // A twin this machine lacks gets no acceptor, yet it counts as owned, since nobody can bind
      // it.
      if (twin && missing_on_this_machine(last)) {
        out.owned.push_back(address);
        continue;
      }
      // The port the kernel picked for the first address is taken on another: pick again.
      retry = asked == 0 && i > 0 && last == boost::asio::error::address_in_use;
      // A failure on the first address, or on an explicit port, cannot be cured by picking again.
      failed = true;
      break;
    }
    // When this iteration ends, `out` is destroyed and its acceptors close, which frees their port
    // before the next attempt.
    if (!failed && !out.acceptors.empty()) return out;
    if (!retry) return std::unexpected(ListenFailure{last, failed_on});
  }
  return std::unexpected(ListenFailure{last, failed_on});
}

}  // namespace ziza_dodezi
