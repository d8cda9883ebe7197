// Which Host and Origin headers the local HTTP servers (the web interface and
// the MCP bridge) answer: a page of another site that the user's browser loads
// (DNS rebinding, a cross-site form or fetch) names its own host or port and is
// refused. One rule for both servers: the port must be the bound one.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace ziza_dodezi {

class HostCheck {
 public:
  // `port`: the port bound. `bind_host`: the host as the user wrote it (a name
  // such as "localhost" is then accepted too). `bound_ip`: the address bound;
  // an unspecified address ("0.0.0.0", "::") accepts any IP literal.
  HostCheck(std::uint16_t port, std::string_view bind_host, std::string_view bound_ip);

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
  bool any_ip_literal_ = false;
};

}  // namespace ziza_dodezi
