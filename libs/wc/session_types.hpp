// The session layer's records: one settled session, one proposal waiting for the
// human, and the events the layer reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.hpp"
#include "wc/keys.hpp"
#include "wc/types.hpp"

namespace vorn_wc {

enum class SessionState : std::uint8_t { Settling = 1, Active = 2 };

// How many message ids a session remembers; the oldest go first.
inline constexpr std::size_t kHandledIdLimit = 256;

// Ids of the DApp's requests already handled on a session and of the requests
// this wallet sent on it. A relay hands a new connection (each start is one)
// the topic's stored messages again, the wallet's own included: an id seen
// here is not handled a second time. Stored with the session.
struct HandledIds {
  std::deque<std::uint64_t> ids;  // oldest first, at most kHandledIdLimit

  bool contains(std::uint64_t id) const;
  void add(std::uint64_t id);
  friend bool operator==(const HandledIds&, const HandledIds&) = default;
};
// A JSON array of integers; text that does not read gives an empty list.
std::string handled_ids_to_text(const HandledIds& handled);
HandledIds handled_ids_from_text(std::string_view text);

struct WcSession {
  std::string topic;
  std::string pairing_topic;
  AppMetadata peer_metadata;
  std::string self_public_key;
  std::string peer_public_key;
  std::string wallet_id;
  std::string wallet_address;
  SettledNamespaces namespaces;
  SymKey sym_key;
  std::uint64_t expiry = 0;
  std::uint64_t created_at = 0;
  SessionState state = SessionState::Settling;
  HandledIds handled;
};

struct PendingProposal {
  std::string pairing_topic;
  SessionProposal proposal;
  std::string self_public_key;
  std::uint64_t request_id = 0;
  SymKey pairing_sym_key;
  X25519Secret self_secret;
};

namespace events {
struct SessionProposed {
  std::uint64_t proposal_id = 0;
  std::string pairing_topic;
  AppMetadata proposer_metadata;
  std::string proposer_public_key;
  std::vector<std::string> required_chains;
  std::vector<std::string> required_methods;
  std::vector<std::string> optional_methods;
  // The chains of the optional "solana" namespace: most DApps ask only there,
  // and the human must see which chains they ask for.
  std::vector<std::string> optional_chains;
  std::uint64_t expiry_timestamp = 0;  // Unix seconds; 0: the DApp named none
};
struct SessionRequest {
  std::string topic;
  std::uint64_t request_id = 0;
  std::string method;
  vorn_json::Value params;
  std::string chain_id;
  AppMetadata peer_metadata;
};
struct SessionDeleted {
  std::string topic;
  std::string peer_name;
  std::string reason;
};
struct SessionPinged {
  std::string topic;
};
struct SessionSettled {
  std::string topic;
  AppMetadata peer_metadata;
  std::string pairing_topic;  // the pairing the session was proposed through
};
struct PairingSubscribed {
  std::string uri_topic;
  std::string topic;
};
struct PairingFailed {
  std::string topic;
  std::string error;
};
struct Log {
  std::string level;  // "debug", "info", "warn", "error"
  std::string message;
};
}  // namespace events

using WcEvent = std::variant<events::SessionProposed, events::SessionRequest, events::SessionDeleted,
                             events::SessionPinged, events::SessionSettled, events::PairingSubscribed,
                             events::PairingFailed, events::Log>;

// "SessionProposed", "SessionRequest", ... "Log".
const char* event_name(const WcEvent& event);

// The first 8 characters of a topic, or all of it when shorter.
std::string short_topic(std::string_view topic);

}  // namespace vorn_wc
