// Pairing URIs: "wc:" topic "@2?" query. Only the parameters the wallet needs
// are read; nothing is percent-decoded.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "wc/error.hpp"
#include "wc/types.hpp"

namespace vorn_wc {

std::expected<PairingUri, WcError> parse_pairing_uri(std::string_view uri);
// True from the very second the expiry names; an expiry of 0 never expires.
bool is_pairing_expired(const PairingUri& uri);
bool is_pairing_expired_at(const PairingUri& uri, std::uint64_t now);

std::uint64_t now_unix();

// A session proposal past the expiry its DApp gave (from that very second); one
// without an expiry never expires here.
bool is_proposal_expired_at(const SessionProposal& proposal, std::uint64_t now);
// What the human and the logs are told of such a proposal.
inline constexpr std::string_view kProposalExpired =
    "Proposal expired: the DApp no longer waits for an answer; start the connection again from the DApp";

// A pairing failure without any piece of the URI's query: the parser names a
// malformed piece or value, and a character of the key, any of which may be
// (part of) the pairing key. Everything after the name of the fault is cut.
std::string without_uri_query(std::string_view failure);

}  // namespace vorn_wc
