#include "web/host_check.hpp"

#include <cctype>

namespace vorn_web {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_ipv4_literal(std::string_view s) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) {
      value = value * 10 + (s[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    s.remove_prefix(digits);
    if (s.empty()) return parts == 4;
    if (s.front() != '.') return false;
    s.remove_prefix(1);
  }
}

bool is_ipv6_literal(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  for (char c : s.substr(1, s.size() - 2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
  }
  return true;
}

// "name:port" or "[v6]:port"; a missing port means 80.
bool split_host_port(std::string_view authority, std::string& host, std::uint16_t& port) {
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay in the host, so "[::1]:8080" gives host "[::1]" and port 8080, which
    // matches the loopback entry in host_name_allowed.
    host = lower(authority.substr(0, close + 1));
    auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port_text = rest.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    host = lower(authority.substr(0, colon));
    if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    // An unbracketed IPv6 such as "::1" still holds a colon after the last one is cut off, so it
    // is refused.
    if (host.find(':') != std::string::npos) return false;
  }
  if (host.empty()) return false;
  // Both "localhost" and "localhost:" get port 80.
  if (port_text.empty()) {
    port = 80;
    return true;
  }
  unsigned value = 0;
  for (char c : port_text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // The check runs after each digit, so the unsigned never overflows and "65536" is refused.
    if (value > 65535) return false;
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

bool host_name_allowed(const HostPolicy& policy, const std::string& host) {
  if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
  if (!policy.bound_literal.empty() && host == lower(policy.bound_literal)) return true;
  return policy.any_ip_literal && (is_ipv4_literal(host) || is_ipv6_literal(host));
}

}  // namespace

// Since a missing port means 80, a bare "localhost" Host passes only when the policy port is 80.
bool host_allowed(const HostPolicy& policy, std::string_view host_header) {
  std::string host;
  std::uint16_t port = 0;
  if (!split_host_port(host_header, host, port)) return false;
  return port == policy.port && host_name_allowed(policy, host);
}

bool origin_allowed(const HostPolicy& policy, std::string_view origin_header) {
  constexpr std::string_view scheme = "http://";
  std::string origin = lower(origin_header);
  if (!std::string_view(origin).starts_with(scheme)) return false;
  std::string_view authority = std::string_view(origin).substr(scheme.size());
  if (authority.find('/') != std::string_view::npos) return false;
  return host_allowed(policy, authority);
}

bool request_allowed(const HostPolicy& policy, std::optional<std::string_view> host,
                     std::optional<std::string_view> origin) {
  if (!host || !host_allowed(policy, *host)) return false;
  return !origin || origin_allowed(policy, *origin);
}

}  // namespace vorn_web
