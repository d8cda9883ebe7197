// Refusing requests that a page of another site makes through the user's browser
// (DNS rebinding, cross-site posts): the Host and any Origin must name this server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_web {

struct HostPolicy {
  std::uint16_t port = 0;
  // The bound address when it is neither loopback nor unspecified ("192.168.1.5").
  std::string bound_literal;
  // Bound to every interface: any IP literal may appear (names other than localhost may not).
  bool any_ip_literal = false;
};

bool host_allowed(const HostPolicy& policy, std::string_view host_header);
bool origin_allowed(const HostPolicy& policy, std::string_view origin_header);
// Both checks; a missing Host is refused, a missing Origin is fine.
bool request_allowed(const HostPolicy& policy, std::optional<std::string_view> host,
                     std::optional<std::string_view> origin);

}  // namespace vorn_web
