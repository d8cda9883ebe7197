// Which Host and Origin headers the local HTTP servers (the web interface and
// the MCP bridge) answer: a page of another site that the user's browser loads
// (DNS rebinding, a cross-site form or fetch) names its own host or port and is
// refused. One rule for both servers: the port must be the bound one, and a
// name must reach only addresses the server owns at that port.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/address.hpp>

namespace ziza_dodezi {

class HostCheck {
 public:
  // `port`: the port bound. `bind_host`: the host as the user wrote it (a
  // machine's name is then accepted too). `owned`: the addresses no other
  // process can listen on at `port` (see listen_tcp): only their names pass,
  // "localhost" only when both loopback addresses are owned; an unspecified
  // address accepts any IP literal of its family ("::" any at all).
  HostCheck(std::uint16_t port, std::string_view bind_host, const std::vector<boost::asio::ip::address>& owned);

  // "name:port" or "[v6]:port"; a missing port means 80.
  bool host_allowed(std::string_view host_header) const;
  // "http://" and an authority as for Host, nothing after it.
  bool origin_allowed(std::string_view origin_header) const;
  // A missing Host is refused; a missing Origin (a client other than a
  // browser, or a same-origin GET) is fine; "null" is refused.
  bool request_allowed(std::optional<std::string_view> host, std::optional<std::string_view> origin) const;

  std::uint16_t port() const { return port_; }

 private:
  bool name_allowed(const std::string& host) const;

  std::uint16_t port_;
  std::set<std::string> names_;  // lower case; IPv6 literals in brackets
  bool any_v4_literal_ = false;
  bool any_ip_literal_ = false;
};

}  // namespace ziza_dodezi
