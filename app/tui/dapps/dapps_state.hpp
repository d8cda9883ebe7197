// The DApps tab's state: its pairings, the proposals awaiting a decision, the
// sessions, and the open view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/response_records.hpp"
#include "term/text_input.hpp"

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
};

struct WcSelection {
  enum class Kind : std::uint8_t { Pairing, Proposal, Session };
  Kind kind = Kind::Pairing;
  std::size_t index = 0;  // within its own list
};

struct WcState {
  DappsView view = DappsView::List;
  vorn_term::TextInput uri_input;
  std::vector<PairingInfo> pairings;               // oldest first
  std::vector<PendingWcProposal> proposals;
  std::vector<zere_zover::WcSessionData> sessions;
  std::optional<std::string> status_message;
  std::string last_error;  // why the last WalletConnect action was refused
  std::optional<std::string> disconnect_topic;
  std::size_t selected = 0;  // over pairings, then proposals, then sessions
  std::size_t wallet_selected = 0;
  std::size_t detail_scroll = 0;

  std::size_t total() const { return pairings.size() + proposals.size() + sessions.size(); }
  std::optional<WcSelection> selected_item() const;
  void clamp_selection();
  // Pairings still connecting after 120 s fail; failed ones go at 301 s.
  // Returns how many were marked or removed.
  std::size_t expire_pairings(std::optional<std::uint64_t> now);
};

}  // namespace vorn::tui
