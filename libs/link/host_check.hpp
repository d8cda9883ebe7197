// Which Host and Origin headers the HTTP transport accepts: names of this
// machine's loopback, the bound address itself, and any IP literal when the user
// chose to listen on all interfaces. A page on a foreign site (DNS rebinding, a
// cross-site form) names its own host and is refused.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vorn_link {

class HostCheck {
 public:
  // `bind_host` as the user wrote it; `bound_ip` the address actually bound.
  HostCheck(std::string_view bind_host, std::string_view bound_ip, bool all_interfaces);

  bool host_allowed(std::string_view host_header) const;
  // An absent Origin (non-browser clients) is allowed; "null" is not.
  bool origin_allowed(std::string_view origin_header) const;

 private:
  bool name_allowed(std::string_view host) const;

  std::set<std::string> names_;
  bool any_ip_literal_ = false;
};

// "host:port", "[v6]:port" or "host" -> host in lower case, brackets removed.
std::string host_without_port(std::string_view authority);

}  // namespace vorn_link
