// What the DApps tab lists: its pairings, the proposals awaiting a decision
// and how a row of the list is found; and its views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/uuid.hpp"

namespace vorn::tui {

enum class DappsView : std::uint8_t { List, Pair, PairingDetail, ProposalDetail, WalletSelection, SessionDetail, DisconnectConfirm };

enum class PairingStatus : std::uint8_t { Connecting, Waiting, Proposed, Connected, Failed };

// One pairing started from the DApps tab.
struct PairingInfo {
  std::string topic;
  std::optional<std::string> peer_name;  // the DApp's name once known
  PairingStatus status = PairingStatus::Connecting;
  std::string error;                     // Failed: why
  std::uint64_t created_at = 0;          // Unix seconds
  // "{n}s ago" below a minute, else "{n}m ago"; a future start counts as 0.
  static std::string age_display(std::uint64_t created_at, std::optional<std::uint64_t> now);
};

// A DApp's session proposal awaiting the human's decision.
struct PendingWcProposal {
  std::uint64_t id = 0;
  std::string topic;  // the pairing it came through
  std::string name;
  std::string description;
  std::string url;
  std::vector<std::string> required_methods;
  std::vector<std::string> required_chains;
  std::vector<std::string> optional_methods;
  std::uint64_t expiry = 0;  // Unix seconds after which the DApp no longer waits; 0: none given
};

struct WcSelection {
  enum class Kind : std::uint8_t { Pairing, Proposal, Session };
  Kind kind = Kind::Pairing;
  std::size_t index = 0;  // within its own list
};

// A row of the list by what it shows, not where: a pairing or session by its
// topic, a proposal by its id.
struct WcItemKey {
  WcSelection::Kind kind = WcSelection::Kind::Pairing;
  std::string topic;
  std::uint64_t proposal_id = 0;
  bool operator==(const WcItemKey&) const = default;
};

// A proposal as a view shows it: in the list or its detail by itself, in the
// wallet chooser with the wallet it would get. Its reading starts again when
// either changes.
struct ShownProposal {
  std::uint64_t id = 0;
  std::optional<vorn_codec::Uuid> wallet;
  bool operator==(const ShownProposal&) const = default;
};

// A signing request the daemon refused for a DApp, as the tab lists it.
struct RefusedWcRequest {
  std::string topic;
  std::string peer_name;
  std::string method;
  std::string reason;
};

}  // namespace vorn::tui
