/*
 * Reduces Host and Origin values to a lower-case host and matches it against a fixed set of names,
 * admitting any IP literal when all interfaces were chosen.
 */
#include "link/host_check.hpp"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>

namespace vorn_link {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Any text Boost.Asio parses as an IPv4 or IPv6 address counts; host names do not.
bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

std::string host_without_port(std::string_view authority) {
  // A bracketed authority keeps what lies between the brackets: "[::1]:8080" gives "::1". With no
  // closing bracket, the rest of the text is kept.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    return lower(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  // Only a single colon separates a port: "Example.org:80" gives "example.org", while "fe80::1" is
  // kept whole.
  const auto colon = authority.find(':');
  // More than one colon: a bare IPv6 address without a port.
  if (colon != std::string_view::npos && authority.find(':', colon + 1) == std::string_view::npos) {
    return lower(authority.substr(0, colon));
  }
  return lower(authority);
}

HostCheck::HostCheck(std::string_view bind_host, std::string_view bound_ip, bool all_interfaces)
    : any_ip_literal_(all_interfaces) {
  // The loopback names are always allowed, whatever address was bound.
  names_ = {"localhost", "127.0.0.1", "::1"};
  if (!bind_host.empty()) names_.insert(host_without_port(bind_host));
  if (!bound_ip.empty()) names_.insert(lower(bound_ip));
}

bool HostCheck::name_allowed(std::string_view host) const {
  const std::string h = host_without_port(host);
  // An empty host, as ":80" yields, never matches.
  if (h.empty()) return false;
  if (names_.contains(h)) return true;
  return any_ip_literal_ && is_ip_literal(h);
}

bool HostCheck::host_allowed(std::string_view host_header) const { return name_allowed(host_header); }

bool HostCheck::origin_allowed(std::string_view origin) const {
  if (origin.empty()) return true;
  // An Origin must be an http or https URL; its authority ends at the first slash, so the path is
  // ignored.
  const auto scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string scheme = lower(origin.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view authority = origin.substr(scheme_end + 3);
  if (const auto slash = authority.find('/'); slash != std::string_view::npos) authority = authority.substr(0, slash);
  return name_allowed(authority);
}

}  // namespace vorn_link
