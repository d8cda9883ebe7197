/*
 * Parses WalletConnect pairing URIs into a PairingUri and answers expiry questions for pairings
 * and session proposals. parse_pairing_uri splits the query on '&' and '=' with the local helpers,
 * reads symKey, methods, relay-protocol and expiryTimestamp, ignores any other name, and hands the
 * key text to parse_sym_key only at the end. without_uri_query trims the parser's failure texts so
 * no query content reaches a message. Expiry checks take the current Unix second either from
 * now_unix or from the caller.
 */
#include "wc/pairing.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "wc/crypto.hpp"

namespace vorn_wc {

namespace {

// Keeps empty pieces: "a&&b" gives "a", "", "b", and empty text gives one empty string, so a
// trailing '&' reaches the caller as an empty piece.
std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Drops every leading '[' and then every leading "%5B", and likewise ']' and "%5D" at the end, so
// "%5Bx,y%5D" becomes "x,y".
void strip_methods(std::string_view& v) {
  while (v.starts_with('[')) v.remove_prefix(1);
  while (v.starts_with("%5B")) v.remove_prefix(3);
  while (v.ends_with(']')) v.remove_suffix(1);
  while (v.ends_with("%5D")) v.remove_suffix(3);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view v) {
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Refuses before n*10+d could pass UINT64_MAX: with n = 1844674407370955161, a last digit 5
    // gives exactly UINT64_MAX and a 6 is refused.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

std::uint64_t now_unix() {
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock before the epoch reads as 0 instead of wrapping in the unsigned cast.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

std::expected<PairingUri, WcError> parse_pairing_uri(std::string_view uri) {
  if (uri.starts_with("wc:")) uri.remove_prefix(3);
  const auto sep = uri.find("@2?");
  if (sep == std::string_view::npos) return std::unexpected(WcError::invalid_pairing_uri("missing '@2?' separator"));
  PairingUri out;
  out.topic = std::string(uri.substr(0, sep));
  if (out.topic.empty()) return std::unexpected(WcError::invalid_pairing_uri("empty topic"));
  // Default kept when the URI has no relay-protocol parameter.
  out.relay_protocol = "irn";

  std::optional<std::string> sym_key_text;
  // A piece without '=' (including the empty piece after a trailing '&') fails the whole parse; a
  // repeated name overwrites the earlier value, except an empty methods value, which leaves
  // earlier methods in place.
  for (const auto& piece : split(uri.substr(sep + 3), '&')) {
    const auto eq = piece.find('=');
    if (eq == std::string::npos) return std::unexpected(WcError::invalid_pairing_uri("malformed query param: " + piece));
    const std::string_view name = std::string_view(piece).substr(0, eq);
    std::string_view value = std::string_view(piece).substr(eq + 1);
    if (name == "symKey") {
      sym_key_text = std::string(value);
    } else if (name == "methods") {
      strip_methods(value);
      if (!value.empty()) out.methods = split(value, ',');
    } else if (name == "relay-protocol") {
      out.relay_protocol = std::string(value);
    } else if (name == "expiryTimestamp") {
      auto n = parse_unsigned(value);
      if (!n) return std::unexpected(WcError::invalid_pairing_uri("invalid expiryTimestamp: " + std::string(value)));
      out.expiry_timestamp = *n;
    }
  }
  // The key is checked only after every parameter, so a malformed piece is reported ahead of a
  // missing or bad key.
  if (!sym_key_text) return std::unexpected(WcError::invalid_pairing_uri("missing symKey parameter"));
  auto key = parse_sym_key(*sym_key_text);
  if (!key) return std::unexpected(std::move(key.error()));
  out.sym_key = *key;
  return out;
}

// Cuts at the earliest fault name found: "Invalid pairing URI: malformed query param: x" becomes
// "Invalid pairing URI: malformed query param"; text with none of the names comes back whole.
std::string without_uri_query(std::string_view failure) {
  static constexpr std::string_view kFaults[] = {"malformed query param: ", "invalid expiryTimestamp: ", "Invalid hex: "};
  std::size_t cut = failure.size();
  for (const auto fault : kFaults) {
    // The name of the fault stays, without its ": ".
    if (const auto at = failure.find(fault); at != std::string_view::npos) cut = std::min(cut, at + fault.size() - 2);
  }
  return std::string(failure.substr(0, cut));
}

bool is_pairing_expired_at(const PairingUri& uri, std::uint64_t now) {
  // With an expiry of 100, now 99 gives false and now 100 gives true.
  return uri.expiry_timestamp != 0 && now >= uri.expiry_timestamp;
}

bool is_pairing_expired(const PairingUri& uri) { return is_pairing_expired_at(uri, now_unix()); }

bool is_proposal_expired_at(const SessionProposal& proposal, std::uint64_t now) {
  return proposal.expiry_timestamp && *proposal.expiry_timestamp != 0 && now >= *proposal.expiry_timestamp;
}

}  // namespace vorn_wc
