// The wallet side of the session protocol: pairings, proposals waiting for the
// human, settled sessions and their requests. One owner (the actor) calls in one
// operation at a time; events queue here until the owner takes them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"
#include "wc/relay_port.hpp"
#include "wc/session_types.hpp"
#include "wc/types.hpp"

namespace vorn_wc {

inline constexpr std::uint64_t kPublishTtl = 86400;
// Proposals waiting for the human at once; more are refused to the DApp.
inline constexpr std::size_t kMaxPendingProposals = 16;
// What is kept of a DApp's metadata: longer texts are cut (at a character),
// icons beyond the count or the length are left out.
inline constexpr std::size_t kMaxPeerNameBytes = 128;
inline constexpr std::size_t kMaxPeerDescriptionBytes = 512;
inline constexpr std::size_t kMaxPeerUrlBytes = 512;
inline constexpr std::size_t kMaxPeerIcons = 4;
inline constexpr std::size_t kMaxPeerIconBytes = 512;

// A DApp's metadata within the bounds above.
AppMetadata bounded_metadata(AppMetadata metadata);
inline constexpr std::uint64_t kSessionLifetime = 604800;

bool is_supported_method(std::string_view method);
vorn_json::Value build_get_accounts_result(const WcSession& session);

class SessionManager {
 public:
  SessionManager(RelayPort& relay, AppMetadata metadata) : relay_(relay), metadata_(std::move(metadata)) {}

  // Parses the URI, refuses an expired one, subscribes the topic derived from its key.
  WcTask<std::string> pair(std::string uri);
  WcTask<void> handle_relay_message(RelayPush message);
  WcTask<std::string> approve_proposal(std::uint64_t proposal_id, std::string wallet_id, std::string wallet_address,
                                       std::string chain_id);
  WcTask<void> reject_proposal(std::uint64_t proposal_id);
  WcTask<void> approve_request(std::uint64_t id, vorn_json::Value result);
  WcTask<void> reject_request(std::uint64_t id);
  WcTask<void> delete_session(std::string topic);
  // Subscribes the session's topic again, then keeps the session (Active).
  WcTask<void> restore_session(WcSession session);

  const WcSession* get_session(const std::string& topic) const;
  std::size_t pairing_count() const { return pairings_.size(); }
  std::size_t pending_proposal_count() const { return pending_proposals_.size(); }
  std::size_t pending_request_count() const { return pending_requests_.size(); }

  // Events reported since the last call, oldest first.
  std::vector<WcEvent> take_events();
  // Sessions whose handled ids changed since the last call: (topic, stored text).
  std::vector<std::pair<std::string, std::string>> take_handled_changes();

  // A JSON-RPC id for a message this wallet sends: the time in milliseconds
  // times 1,000 plus a counter, never repeating within one manager.
  std::uint64_t next_message_id();

 private:
  WcTask<void> send_encrypted(std::string topic, SymKey key, std::string payload, std::uint32_t tag);
  std::expected<std::vector<std::uint8_t>, WcError> decrypt_relay_message(const RelayPush& m, const SymKey& key) const;
  WcTask<void> handle_pairing_message(const RelayPush& m, SymKey key);
  WcTask<void> handle_session_propose(const std::string& pairing_topic, const JsonRpcRequest& request);
  WcTask<void> handle_session_message(const RelayPush& m, SymKey key);
  WcTask<void> handle_session_request(const RelayPush& m, const JsonRpcRequest& request);
  WcTask<void> handle_session_delete(const RelayPush& m, const JsonRpcRequest& request);
  WcTask<void> handle_session_ping(const RelayPush& m, const JsonRpcRequest& request);
  WcTask<void> handle_session_extend(const RelayPush& m, const JsonRpcRequest& request);
  WcTask<void> handle_session_response(const RelayPush& m, const JsonRpcResponse& response);
  boost::asio::awaitable<void> emit_session_events(std::string topic);

  void emit(WcEvent event) { events_.push_back(std::move(event)); }
  void remember_id(WcSession& session, std::uint64_t id);
  void log(std::string level, std::string message);

  RelayPort& relay_;
  AppMetadata metadata_;
  std::unordered_map<std::string, WcSession> sessions_;
  std::unordered_map<std::string, SymKey> pairings_;
  // Pairings whose DApp already sent its proposal: their link is used up.
  std::set<std::string> proposed_pairings_;
  std::unordered_map<std::uint64_t, PendingProposal> pending_proposals_;
  std::unordered_map<std::uint64_t, std::string> pending_requests_;
  // Settlements sent and not yet answered, by (session topic, request id):
  // two DApps may well pick the same id, and a topic's own ids never repeat.
  std::set<std::pair<std::string, std::uint64_t>> pending_settlements_;
  std::deque<WcEvent> events_;
  std::set<std::string> handled_changed_;
  std::uint64_t last_message_id_ = 0;
};

}  // namespace vorn_wc
