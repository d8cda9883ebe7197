/*
 * Decides whether a request's Host and Origin headers name this server. The constructor gathers
 * the accepted names from the owned addresses and the bind host, and records whether an
 * unspecified address opens IPv4 literals or all IP literals. Each check splits a header into a
 * lower-case host and a port, requires the bound port, then matches the host against those names
 * or flags. request_allowed applies the Host check first and the Origin check only when that
 * header is present.
 */
#include "client/host_check.hpp"

#include <boost/asio/ip/address.hpp>

#include "config/text.hpp"

namespace ziza_dodezi {
namespace {

// Header values are ASCII; anything else never names this server.
bool printable_ascii(std::string_view s) {
  for (char c : s) {
    // Space and every control byte fail, as do DEL and every byte of a UTF-8 sequence.
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

// "1.2.3.4" or "[v6]" as written in a Host header.
bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  // "[::1]" drops its brackets and parses as IPv6; "[]" is too short and falls through to the IPv4
  // parse, which fails.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    boost::asio::ip::make_address_v6(host.substr(1, host.size() - 2), ec);
    return !ec;
  }
  boost::asio::ip::make_address_v4(host, ec);
  return !ec;
}

// The address as a Host header writes it: IPv6 in brackets.
std::string host_form(const boost::asio::ip::address& a) {
  return a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
}

struct Authority {
  std::string host;  // lower case, IPv6 in brackets
  std::uint16_t port = 80;
};

// Example: "LocalHost:8080" gives host "localhost" and port 8080; "[::1]" gives "[::1]" and port
// 80; "a:" fails on its empty port and ":80" on its empty host.
std::optional<Authority> split_authority(std::string_view text) {
  if (text.empty() || !printable_ascii(text)) return std::nullopt;
  Authority out;
  std::string_view port_text;
  bool has_port = false;
  if (text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // The brackets stay so the host matches the bracketed IPv6 form kept in names_.
    out.host = vorn_config::to_lower(text.substr(0, close + 1));
    const auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    // The first colon splits, so a bare "::1" leaves an empty host and is refused.
    const auto colon = text.find(':');
    out.host = vorn_config::to_lower(text.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = text.substr(colon + 1);
      has_port = true;
    }
  }
  if (out.host.empty()) return std::nullopt;
  if (has_port) {
    // Five digits at most keeps the sum far below unsigned overflow: "99999" passes here and fails
    // the range check, as does "65536".
    if (port_text.empty() || port_text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

}  // namespace

HostCheck::HostCheck(std::uint16_t port, std::string_view bind_host, const std::vector<boost::asio::ip::address>& owned)
    : port_(port) {
  for (const auto& a : owned) {
    if (!a.is_unspecified()) names_.insert(host_form(a));
    else if (a.is_v4()) any_v4_literal_ = true;
    else any_ip_literal_ = true;
  }
  // "localhost" resolves to both loopback addresses: the browser may open either.
  auto owns = [&](const boost::asio::ip::address& a) {
    return any_ip_literal_ || (a.is_v4() && any_v4_literal_) || names_.contains(host_form(a));
  };
  if (owns(boost::asio::ip::address_v4::loopback()) && owns(boost::asio::ip::address_v6::loopback()))
    names_.insert("localhost");
  // A machine name the user bound by is how they reach it.
  std::string written(bind_host);
  // Brackets are removed so make_address can parse the bracketed IPv6 form.
  if (written.size() > 2 && written.front() == '[' && written.back() == ']') written = written.substr(1, written.size() - 2);
  boost::system::error_code ec;
  if (!written.empty() && printable_ascii(written)) {
    (void)boost::asio::ip::make_address(written, ec);
    // Only a bind host that is not an IP address is added, and "localhost" never is; it enters
    // only through the loopback rule above.
    if (ec && vorn_config::to_lower(written) != "localhost") names_.insert(vorn_config::to_lower(written));
  }
}

bool HostCheck::name_allowed(const std::string& host) const {
  if (names_.contains(host)) return true;
  if (!is_ip_literal(host)) return false;
  return any_ip_literal_ || (any_v4_literal_ && host.front() != '[');
}

bool HostCheck::host_allowed(std::string_view host_header) const {
  const auto authority = split_authority(host_header);
  return authority && authority->port == port_ && name_allowed(authority->host);
}

bool HostCheck::origin_allowed(std::string_view origin_header) const {
  constexpr std::string_view kScheme = "http://";
  if (origin_header.size() < kScheme.size() ||
      vorn_config::to_lower(origin_header.substr(0, kScheme.size())) != kScheme)
    return false;
  const auto authority = origin_header.substr(kScheme.size());
  if (authority.find('/') != std::string_view::npos) return false;
  return host_allowed(authority);
}

bool HostCheck::request_allowed(std::optional<std::string_view> host, std::optional<std::string_view> origin) const {
  if (!host || !host_allowed(*host)) return false;
  return !origin || origin_allowed(*origin);
}

}  // namespace ziza_dodezi
