/*
 * Runs the wallet side of pairing and session messaging over a RelayPort. pair subscribes to a
 * link's topic, and handle_relay_message routes each push by topic to the pairing or the session
 * handlers. A proposal waits in pending_proposals_ until approve_proposal or reject_proposal.
 * Approval replies on the pairing topic, subscribes to the derived session topic, sends
 * wc_sessionSettle and stores the session as Settling until handle_session_response matches the
 * DApp's ack. Events pile up in events_ until take_events drains them. Handled request ids are
 * kept per session for deduplication, and the changed topics are read back through
 * take_handled_changes.
 */
#include "wc/session.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "codec/bytes.hpp"
#include "json/parse.hpp"
#include "json/utf8.hpp"
#include "json/write.hpp"
#include "wc/crypto.hpp"
#include "wc/diag.hpp"
#include "wc/pairing.hpp"

namespace vorn_wc {

using vorn_json::Value;

namespace {

// Every settled namespace advertises these five methods, and is_supported_method checks incoming
// requests against the same list.
constexpr std::array<std::string_view, 5> kSolanaMethods{"solana_getAccounts", "solana_signMessage",
                                                          "solana_signTransaction", "solana_signAllTransactions",
                                                          "solana_signAndSendTransaction"};

// An empty list gives an empty string, and one item gives that item with no separator.
std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// The first bytes of a plaintext as text, invalid UTF-8 replaced by U+FFFD.
std::string preview(const std::vector<std::uint8_t>& bytes) {
  // Only the first 200 bytes are decoded. A multi-byte sequence that runs past byte 200 fails the
  // bounds check below and becomes U+FFFD.
  const std::size_t n = std::min<std::size_t>(200, bytes.size());
  std::string out;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = bytes[i];
    // Lead-byte class: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx gives 4.
    // A continuation byte or 0xF8–0xFF gives 0, which is invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // The whole sequence must fit inside the preview window and each trailing byte must be
    // 10xxxxxx.
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (bytes[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      const std::uint32_t cp = len == 2   ? (c & 0x1F) << 6 | (bytes[i + 1] & 0x3F)
                               : len == 3 ? (c & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F)
                                          : (c & 0x07) << 18 | (bytes[i + 1] & 0x3F) << 12 |
                                                (bytes[i + 2] & 0x3F) << 6 | (bytes[i + 3] & 0x3F);
      // Overlong forms, surrogates and values above U+10FFFF are rejected. For example, C0 80
      // decodes to 0, which is below 0x80, so it becomes U+FFFD.
      ok = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
           (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
      i += len;
    } else {
      // One replacement stands for a bad lead byte and, when that byte was at least 0xC0, for the
      // continuation bytes after it. For example, E2 82 followed by 41 gives U+FFFD then "A". A
      // stray continuation byte with no lead byte gets its own U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
      while (i < n && (bytes[i] & 0xC0) == 0x80 && c >= 0xC0) ++i;  // rest of a cut sequence
    }
  }
  return out;
}

// This is a prefix test, so any namespace name that begins with "solana" counts.
bool is_solana_name(const std::string& name) { return name.starts_with("solana"); }

}  // namespace

bool is_supported_method(std::string_view method) {
  for (auto m : kSolanaMethods)
    if (m == method) return true;
  return false;
}

// Builds one entry per chain of the "solana" namespace, with address "chain:wallet_address" and
// the bare address as pubkey. Without that namespace the array is empty.
Value build_get_accounts_result(const WcSession& session) {
  auto out = Value::array();
  auto it = session.namespaces.find("solana");
  if (it == session.namespaces.end()) return out;
  for (const auto& chain : it->second.chains) {
    auto entry = Value::object();
    entry.set("address", Value(chain + ":" + session.wallet_address));
    entry.set("pubkey", Value(session.wallet_address));
    out.push(std::move(entry));
  }
  return out;
}

// Ids are milliseconds × 1000 and strictly increasing. For example, two calls in millisecond 5
// give 5000 and 5001. If the clock goes back, or reads at or before the epoch, the id is just the
// previous one plus 1.
std::uint64_t SessionManager::next_message_id() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  const std::uint64_t from_clock = ms > 0 ? static_cast<std::uint64_t>(ms) * 1000 : 0;
  last_message_id_ = std::max(from_clock, last_message_id_ + 1);
  return last_message_id_;
}

// Marks the topic as changed so take_handled_changes reports its handled set.
void SessionManager::remember_id(WcSession& session, std::uint64_t id) {
  session.handled.add(id);
  handled_changed_.insert(session.topic);
}

// Reports the text form of each changed session's handled set. A topic whose session was erased in
// the meantime is dropped, and the changed set is cleared in every case.
std::vector<std::pair<std::string, std::string>> SessionManager::take_handled_changes() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& topic : handled_changed_) {
    if (auto s = sessions_.find(topic); s != sessions_.end()) out.emplace_back(topic, handled_ids_to_text(s->second.handled));
  }
  handled_changed_.clear();
  return out;
}

// Drains the queued events in order; the queue is empty afterwards.
std::vector<WcEvent> SessionManager::take_events() {
  std::vector<WcEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return out;
}

void SessionManager::log(std::string level, std::string message) {
  emit(events::Log{std::move(level), std::move(message)});
}

// Returns a pointer into sessions_, or null when the topic is unknown. It must not be kept past an
// erase of that session.
const WcSession* SessionManager::get_session(const std::string& topic) const {
  auto it = sessions_.find(topic);
  return it == sessions_.end() ? nullptr : &it->second;
}

// Encrypts the payload, base64-encodes the envelope and publishes it with kPublishTtl. An
// encryption error returns before anything is published.
WcTask<void> SessionManager::send_encrypted(std::string topic, SymKey key, std::string payload, std::uint32_t tag) {
  auto sealed = encrypt_envelope(key, vorn_codec::as_bytes(payload));
  if (!sealed) co_return std::unexpected(std::move(sealed.error()));
  std::string text = vorn_codec::base64_encode(*sealed);
  co_return co_await relay_.publish(std::move(topic), std::move(text), kPublishTtl, tag);
}

// Base64 errors come back as a decryption error; anything else is left to decrypt_envelope.
std::expected<std::vector<std::uint8_t>, WcError> SessionManager::decrypt_relay_message(const RelayPush& m,
                                                                                       const SymKey& key) const {
  auto bytes = vorn_codec::base64_decode(m.message);
  if (!bytes) return std::unexpected(WcError::decryption("base64 decode failed: invalid base64 text"));
  return decrypt_envelope(key, *bytes);
}

// Checks the URI and its expiry, refuses a link already used, subscribes to the link's topic, and
// only after that records the pairing key.
WcTask<std::string> SessionManager::pair(std::string uri) {
  auto parsed = parse_pairing_uri(uri);
  if (!parsed) co_return std::unexpected(std::move(parsed.error()));
  if (is_pairing_expired(*parsed)) {
    co_return std::unexpected(
        WcError::protocol("Login code expired - please refresh the DApp page and copy a new connection code"));
  }
  // The topic depends only on the key, so pasting the same link twice gives the same topic, which
  // is how reuse is detected below.
  std::string topic = derive_topic(parsed->sym_key);
  // A DApp proposes once per link: listening again on a used one would wait for ever.
  const bool used = proposed_pairings_.contains(topic) ||
                    std::any_of(sessions_.begin(), sessions_.end(),
                                [&](const auto& entry) { return entry.second.pairing_topic == topic; });
  if (used) {
    co_return std::unexpected(WcError::protocol(
        "This link was already used: its DApp sent its session proposal earlier, and it sends none again. "
        "Ask the DApp for a new link (refresh its page and copy a new connection code)"));
  }
  auto sub = co_await relay_.subscribe(topic);
  if (!sub) co_return std::unexpected(std::move(sub.error()));
  // The key is recorded only after the subscribe succeeds, so a failed subscribe leaves no pairing
  // behind.
  pairings_.insert_or_assign(topic, parsed->sym_key);
  diag(DiagLevel::Info, kSessionTarget, "Paired — listening for session proposals topic=" + topic);
  co_return topic;
}

// Pairings are checked before sessions. A pairing error is both emitted as PairingFailed and
// returned. A push on an unknown topic is logged and counts as success.
WcTask<void> SessionManager::handle_relay_message(RelayPush message) {
  const std::string t = short_topic(message.topic);
  const auto np = std::to_string(pairings_.size());
  const auto ns = std::to_string(sessions_.size());
  const auto tag = std::to_string(message.tag);
  if (auto p = pairings_.find(message.topic); p != pairings_.end()) {
    SymKey key = p->second;
    diag(DiagLevel::Debug, kSessionTarget,
         "relay msg matched pairing (pairings=" + np + ", sessions=" + ns + ") topic=" + t + " tag=" + tag);
    log("debug", "WC [" + t + "]: relay msg tag=" + tag + " matched pairing");
    std::string topic = message.topic;
    auto r = co_await handle_pairing_message(message, key);
    if (!r) {
      emit(events::PairingFailed{topic, r.error().to_string()});
      co_return std::unexpected(std::move(r.error()));
    }
    co_return std::expected<void, WcError>{};
  }
  if (auto s = sessions_.find(message.topic); s != sessions_.end()) {
    SymKey key = s->second.sym_key;
    diag(DiagLevel::Debug, kSessionTarget, "relay msg matched session topic=" + t + " tag=" + tag);
    co_return co_await handle_session_message(message, key);
  }
  std::vector<std::string> known;
  // Only pairing topics are listed, shortened, as a hint in the warning.
  for (const auto& [topic, key] : pairings_) known.push_back(short_topic(topic));
  diag(DiagLevel::Warn, kSessionTarget,
       "Message on unknown topic — ignoring (pairings=" + np + ", sessions=" + ns + ") topic=" + t + " tag=" + tag +
           " known_pairings=[" + join(known, ",") + "]");
  log("warn", "WC [" + t + "]: relay msg tag=" + tag + " on UNKNOWN topic (pairings=" + np + ", sessions=" + ns +
                  ", known=" + join(known, ",") + ")");
  co_return std::expected<void, WcError>{};
}

// Decrypts and parses the push as a request, and only wc_sessionPropose goes on.
// wc_sessionAuthenticate and unknown methods get a PairingFailed event and no reply to the DApp,
// and still return success. A parse error carries a preview of up to 200 bytes of the plaintext.
WcTask<void> SessionManager::handle_pairing_message(const RelayPush& m, SymKey key) {
  auto plaintext = decrypt_relay_message(m, key);
  if (!plaintext) co_return std::unexpected(std::move(plaintext.error()));
  const std::string text(plaintext->begin(), plaintext->end());
  auto request = json_rpc_request_from_text(text);
  if (!request) {
    co_return std::unexpected(WcError::protocol("failed to parse pairing message: " + request.error().to_string() +
                                                " (first 200 bytes: " + preview(*plaintext) + ")"));
  }
  const std::string t = short_topic(m.topic);
  log("info", "WC [" + t + "]: pairing msg method=" + request->method + " tag=" + std::to_string(m.tag) +
                  " len=" + std::to_string(plaintext->size()));
  if (request->method == "wc_sessionPropose") co_return co_await handle_session_propose(m.topic, *request);
  if (request->method == "wc_sessionAuthenticate") {
    diag(DiagLevel::Info, kSessionTarget,
         "Rejecting wc_sessionAuthenticate — not supported (VORN uses sessionPropose)");
    emit(events::PairingFailed{m.topic, "DApp uses session authenticate (not supported yet)"});
    co_return std::expected<void, WcError>{};
  }
  diag(DiagLevel::Warn, kSessionTarget, "Unknown pairing method — rejecting method=" + request->method);
  emit(events::PairingFailed{m.topic, "Unsupported pairing method: " + request->method});
  co_return std::expected<void, WcError>{};
}

// Text fields are cut to their byte limits on UTF-8 boundaries. Icons are kept in order up to
// kMaxPeerIcons, and an icon that is too long is skipped without using up a slot.
AppMetadata bounded_metadata(AppMetadata metadata) {
  auto cut = [](std::string& text, std::size_t max) { text = std::string(vorn_json::utf8_prefix(text, max)); };
  cut(metadata.name, kMaxPeerNameBytes);
  cut(metadata.description, kMaxPeerDescriptionBytes);
  cut(metadata.url, kMaxPeerUrlBytes);
  std::vector<std::string> icons;
  for (auto& icon : metadata.icons) {
    if (icons.size() == kMaxPeerIcons) break;
    // A cut icon address would name another picture: it is left out.
    if (icon.size() <= kMaxPeerIconBytes) icons.push_back(std::move(icon));
  }
  metadata.icons = std::move(icons);
  return metadata;
}

WcTask<void> SessionManager::handle_session_propose(const std::string& pairing_topic, const JsonRpcRequest& request) {
  // The pairing counts as used before the proposal is even parsed, so pair refuses the link
  // afterwards even if this proposal is malformed or refused.
  proposed_pairings_.insert(pairing_topic);
  auto proposal = vorn_json::from_value(request.params, read_session_proposal);
  if (!proposal) co_return std::unexpected(WcError::json(proposal.error()));
  // Bounded before anything stores, logs or shows it.
  proposal->proposer.metadata = bounded_metadata(std::move(proposal->proposer.metadata));
  // The proposal the human may be looking at is never replaced, and the
  // table of waiting proposals stays small: the DApp hears why.
  const bool already_pending = pending_proposals_.count(proposal->id) != 0;
  // A duplicate id, or a table already at kMaxPendingProposals, gets a code 5000 failure on the
  // pairing topic (tag 1101). No event is emitted and the table is unchanged.
  if (already_pending || pending_proposals_.size() >= kMaxPendingProposals) {
    auto p = pairings_.find(pairing_topic);
    if (p == pairings_.end()) co_return std::unexpected(WcError::protocol("pairing not found for proposal"));
    const std::string why = already_pending ? "a proposal with this id is already waiting"
                                            : "too many proposals are waiting for the user";
    diag(DiagLevel::Warn, kSessionTarget,
         "Refusing session proposal proposal_id=" + std::to_string(proposal->id) + ": " + why);
    SymKey key = p->second;
    std::string answer = to_compact_text(JsonRpcResponse::failure(request.id, 5000, "Proposal refused: " + why));
    auto sent = co_await send_encrypted(pairing_topic, key, std::move(answer), 1101);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    co_return std::expected<void, WcError>{};
  }
  bool acceptable = false;
  // The proposal is acceptable when any required or optional namespace name starts with "solana".
  for (const auto& [name, ns] : proposal->required_namespaces) acceptable = acceptable || is_solana_name(name);
  for (const auto& [name, ns] : proposal->optional_namespaces) acceptable = acceptable || is_solana_name(name);
  // A copy: the proposal is moved into the pending table before the last log line.
  const std::string dapp = proposal->proposer.metadata.name;

  if (!acceptable) {
    std::vector<std::string> names;
    for (const auto& [name, ns] : proposal->required_namespaces) names.push_back(name);
    for (const auto& [name, ns] : proposal->optional_namespaces) names.push_back(name);
    diag(DiagLevel::Info, kSessionTarget,
         "Rejecting proposal — DApp does not support Solana dapp=" + dapp + " chains=[" + join(names, ",") + "]");
    auto p = pairings_.find(pairing_topic);
    if (p == pairings_.end()) co_return std::unexpected(WcError::protocol("pairing not found for proposal"));
    SymKey key = p->second;
    // Sends a code 5001 failure. PairingFailed is emitted only when that reply was published.
    std::string answer = to_compact_text(JsonRpcResponse::failure(
        request.id, 5001, "VORN only supports Solana — this DApp requires unsupported chains"));
    auto sent = co_await send_encrypted(pairing_topic, key, std::move(answer), 1101);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    emit(events::PairingFailed{pairing_topic, dapp + " requires " + join(names, ", ") + " (not Solana) — not supported"});
    co_return std::expected<void, WcError>{};
  }

  // A fresh keypair per proposal. The secret waits in the pending entry so approve_proposal can
  // derive the session key.
  auto [secret, pub] = generate_x25519_keypair();
  std::vector<std::string> required_methods, required_chains, optional_methods, optional_chains;
  // Methods and chains are read only from a namespace named exactly "solana". Another
  // solana-prefixed name passes the check above but leaves these lists empty.
  if (auto r = proposal->required_namespaces.find("solana"); r != proposal->required_namespaces.end()) {
    required_methods = r->second.methods;
    required_chains = r->second.chains;
  }
  if (auto o = proposal->optional_namespaces.find("solana"); o != proposal->optional_namespaces.end()) {
    optional_methods = o->second.methods;
    optional_chains = o->second.chains;
  }
  auto p = pairings_.find(pairing_topic);
  if (p == pairings_.end()) co_return std::unexpected(WcError::protocol("pairing not found for proposal"));
  const std::uint64_t id = proposal->id;
  // The event is built before the proposal is moved into the pending table. A missing expiry is
  // sent as 0.
  events::SessionProposed event{id,
                                pairing_topic,
                                proposal->proposer.metadata,
                                proposal->proposer.public_key,
                                std::move(required_chains),
                                std::move(required_methods),
                                std::move(optional_methods),
                                std::move(optional_chains),
                                proposal->expiry_timestamp.value_or(0)};
  PendingProposal pending{pairing_topic, std::move(*proposal), pubkey_to_hex(pub), request.id, p->second,
                          std::move(secret)};
  pending_proposals_.emplace(id, std::move(pending));
  emit(std::move(event));
  diag(DiagLevel::Info, kSessionTarget, "Session proposal received proposal_id=" + std::to_string(id) + " dapp=" + dapp);
  co_return std::expected<void, WcError>{};
}

WcTask<std::string> SessionManager::approve_proposal(std::uint64_t proposal_id, std::string wallet_id,
                                                     std::string wallet_address, std::string chain_id) {
  // The proposal leaves the table before any check. After any failure below, a second call with
  // the same id gets "no pending proposal".
  auto node = pending_proposals_.extract(proposal_id);
  if (node.empty()) co_return std::unexpected(WcError::protocol("no pending proposal: " + std::to_string(proposal_id)));
  PendingProposal pending = std::move(node.mapped());
  // A DApp past its proposal's expiry no longer waits: nothing is settled, and
  // the lists drop it (the pairing fails with the reason).
  if (is_proposal_expired_at(pending.proposal, now_unix())) {
    diag(DiagLevel::Info, kSessionTarget, "Refusing to approve expired proposal proposal_id=" + std::to_string(proposal_id));
    emit(events::PairingFailed{pending.pairing_topic, std::string(kProposalExpired)});
    co_return std::unexpected(WcError::protocol(std::string(kProposalExpired)));
  }
  auto peer = pubkey_from_hex(pending.proposal.proposer.public_key);
  if (!peer) co_return std::unexpected(std::move(peer.error()));
  // The symmetric key comes from this side's secret and the proposer's public key. The session
  // topic is derived from that key.
  auto sym_key = derive_session_key(pending.self_secret, *peer);
  if (!sym_key) co_return std::unexpected(std::move(sym_key.error()));
  std::string topic = derive_topic(*sym_key);

  SettledNamespaces namespaces;
  // The settled namespace holds the one chosen chain, all five methods, the two events and a
  // single account "chain_id:wallet_address".
  namespaces["solana"] = SettledNamespace{
      {chain_id},
      std::vector<std::string>(kSolanaMethods.begin(), kSolanaMethods.end()),
      {"chainChanged", "accountsChanged"},
      {chain_id + ":" + wallet_address},
  };
  const std::uint64_t now = now_unix();
  const std::uint64_t expiry = now + kSessionLifetime;

  auto relay = Value::object();
  relay.set("protocol", "irn");
  auto result = Value::object();
  result.set("relay", std::move(relay)).set("responderPublicKey", Value(pending.self_public_key));
  std::string answer = to_compact_text(JsonRpcResponse::success(pending.request_id, std::move(result)));
  // Order: the proposal answer goes on the pairing topic (tag 1101), then the session topic is
  // subscribed, then the settle request is sent on it (tag 1102). Subscribing first means the
  // DApp's ack arrives on a topic already being listened to. Any failure stops the sequence and
  // stores no session.
  auto answered = co_await send_encrypted(pending.pairing_topic, pending.pairing_sym_key, std::move(answer), 1101);
  if (!answered) co_return std::unexpected(std::move(answered.error()));

  auto subscribed = co_await relay_.subscribe(topic);
  if (!subscribed) co_return std::unexpected(std::move(subscribed.error()));

  SessionSettlement settlement{RelayProtocol{"irn", std::nullopt}, namespaces, pending.pairing_topic,
                               Controller{pending.self_public_key, metadata_}, expiry};
  Value settlement_value = settlement_to_value(settlement);
  diag(DiagLevel::Debug, kSessionTarget,
       "Sending wc_sessionSettle session_topic=" + short_topic(topic) + " pairing_topic=" +
           short_topic(pending.pairing_topic) + " settlement=" + vorn_json::to_compact(settlement_value));
  const std::uint64_t settle_id = next_message_id();
  std::string request =
      to_compact_text(JsonRpcRequest::create(settle_id, "wc_sessionSettle", std::move(settlement_value)));
  auto settled = co_await send_encrypted(topic, *sym_key, std::move(request), 1102);
  if (!settled) co_return std::unexpected(std::move(settled.error()));

  WcSession session;
  session.topic = topic;
  session.pairing_topic = pending.pairing_topic;
  session.peer_metadata = pending.proposal.proposer.metadata;
  session.self_public_key = pending.self_public_key;
  session.peer_public_key = pending.proposal.proposer.public_key;
  session.wallet_id = std::move(wallet_id);
  session.wallet_address = std::move(wallet_address);
  session.namespaces = std::move(namespaces);
  session.sym_key = *sym_key;
  session.expiry = expiry;
  session.created_at = now;
  // The session stays Settling until handle_session_response finds (topic, settle_id) in
  // pending_settlements_.
  session.state = SessionState::Settling;
  session.handled.add(settle_id);
  sessions_.insert_or_assign(topic, std::move(session));
  pending_settlements_.emplace(topic, settle_id);
  diag(DiagLevel::Info, kSessionTarget,
       "Settlement sent, awaiting DApp ack session_topic=" + short_topic(topic) + " settle_id=" +
           std::to_string(settle_id));
  co_return topic;
}

// Answers the proposal with a user-rejected response on the pairing topic. The entry is removed
// even when the send fails.
WcTask<void> SessionManager::reject_proposal(std::uint64_t proposal_id) {
  auto node = pending_proposals_.extract(proposal_id);
  if (node.empty()) co_return std::unexpected(WcError::protocol("no pending proposal: " + std::to_string(proposal_id)));
  PendingProposal pending = std::move(node.mapped());
  std::string answer = to_compact_text(JsonRpcResponse::user_rejected(pending.request_id));
  auto sent = co_await send_encrypted(pending.pairing_topic, pending.pairing_sym_key, std::move(answer), 1101);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  diag(DiagLevel::Info, kSessionTarget, "Session proposal rejected proposal_id=" + std::to_string(proposal_id));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::handle_session_message(const RelayPush& m, SymKey key) {
  auto plaintext = decrypt_relay_message(m, key);
  if (!plaintext) co_return std::unexpected(std::move(plaintext.error()));
  const std::string t = short_topic(m.topic);
  const std::string text(plaintext->begin(), plaintext->end());
  auto value = vorn_json::parse(text);
  if (!value) co_return std::unexpected(WcError::json(value.error()));
  // A body with "method" is a request, and anything else is parsed as a response.
  if (value->find("method") != nullptr) {
    auto request = vorn_json::from_value(*value, read_json_rpc_request);
    if (!request) co_return std::unexpected(WcError::json(request.error()));
    if (auto s = sessions_.find(m.topic); s != sessions_.end()) {
      // Duplicate ids are dropped per session. The id is recorded before dispatch, so a request
      // whose handler fails is still never handled twice.
      if (s->second.handled.contains(request->id)) {
        diag(DiagLevel::Debug, kSessionTarget,
             "Message already handled — ignoring topic=" + t + " id=" + std::to_string(request->id));
        co_return std::expected<void, WcError>{};
      }
      remember_id(s->second, request->id);
    }
    log("info", "WC [" + t + "]: session msg method=" + request->method + " tag=" + std::to_string(m.tag) +
                    " len=" + std::to_string(plaintext->size()));
    const std::string& method = request->method;
    if (method == "wc_sessionRequest") co_return co_await handle_session_request(m, *request);
    if (method == "wc_sessionDelete") co_return co_await handle_session_delete(m, *request);
    if (method == "wc_sessionExtend") co_return co_await handle_session_extend(m, *request);
    if (method == "wc_sessionPing") co_return co_await handle_session_ping(m, *request);
    // An unknown method gets no reply and counts as success.
    diag(DiagLevel::Warn, kSessionTarget, "Unknown session method — ignoring method=" + method + " topic=" + t);
    log("warn", "WC [" + t + "]: unknown session method '" + method + "' — ignored");
    co_return std::expected<void, WcError>{};
  }
  auto response = vorn_json::from_value(*value, read_json_rpc_response);
  if (!response) co_return std::unexpected(WcError::json(response.error()));
  co_return co_await handle_session_response(m, *response);
}

// solana_getAccounts is answered at once (tag 1109). Other listed methods are parked in
// pending_requests_ and announced as SessionRequest for approve_request or reject_request.
// Anything else gets -32601.
WcTask<void> SessionManager::handle_session_request(const RelayPush& m, const JsonRpcRequest& request) {
  auto params = vorn_json::from_value(request.params, read_session_request_params);
  if (!params) co_return std::unexpected(WcError::json(params.error()));
  auto s = sessions_.find(m.topic);
  if (s == sessions_.end()) co_return std::unexpected(WcError::protocol("session not found: " + m.topic));
  const std::string& method = params->request.method;
  SymKey key = s->second.sym_key;
  if (method == "solana_getAccounts") {
    std::string answer = to_compact_text(JsonRpcResponse::success(request.id, build_get_accounts_result(s->second)));
    auto sent = co_await send_encrypted(m.topic, key, std::move(answer), 1109);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    diag(DiagLevel::Debug, kSessionTarget, "Auto-handled solana_getAccounts request_id=" + std::to_string(request.id));
    co_return std::expected<void, WcError>{};
  }
  if (is_supported_method(method)) {
    // A repeated request id overwrites the earlier topic.
    pending_requests_.insert_or_assign(request.id, m.topic);
    emit(events::SessionRequest{m.topic, request.id, method, params->request.params, params->chain_id,
                                s->second.peer_metadata});
    diag(DiagLevel::Info, kSessionTarget,
         "Session request received — refused (DApps cannot ask this wallet for signatures) request_id=" +
             std::to_string(request.id) + " method=" + method);
    co_return std::expected<void, WcError>{};
  }
  std::string answer = to_compact_text(JsonRpcResponse::failure(request.id, -32601, "unsupported method: " + method));
  co_return co_await send_encrypted(m.topic, key, std::move(answer), 1109);
}

// Replies true only when the session is known; a failed reply returns early with the session still
// held. The unsubscribe result is ignored. SessionDeleted is emitted even for an unknown topic,
// with an empty peer name.
WcTask<void> SessionManager::handle_session_delete(const RelayPush& m, const JsonRpcRequest& request) {
  std::string peer_name;
  if (auto s = sessions_.find(m.topic); s != sessions_.end()) {
    SymKey key = s->second.sym_key;
    std::string answer = to_compact_text(JsonRpcResponse::success(request.id, Value(true)));
    auto sent = co_await send_encrypted(m.topic, key, std::move(answer), 1113);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
  }
  (void)co_await relay_.unsubscribe(m.topic);
  // The topic is looked up again because the map may have changed while this coroutine was
  // suspended.
  if (auto s = sessions_.find(m.topic); s != sessions_.end()) {
    peer_name = s->second.peer_metadata.name;
    sessions_.erase(s);
  }
  emit(events::SessionDeleted{m.topic, peer_name, "DApp disconnected"});
  diag(DiagLevel::Info, kSessionTarget, "Session deleted by DApp topic=" + short_topic(m.topic));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::handle_session_ping(const RelayPush& m, const JsonRpcRequest& request) {
  auto s = sessions_.find(m.topic);
  if (s == sessions_.end()) co_return std::unexpected(WcError::protocol("session not found for ping: " + m.topic));
  SymKey key = s->second.sym_key;
  std::string answer = to_compact_text(JsonRpcResponse::success(request.id, Value(true)));
  auto sent = co_await send_encrypted(m.topic, key, std::move(answer), 1115);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  emit(events::SessionPinged{m.topic});
  diag(DiagLevel::Trace, kSessionTarget, "Session ping responded topic=" + short_topic(m.topic));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::handle_session_extend(const RelayPush& m, const JsonRpcRequest& request) {
  std::uint64_t new_expiry = 0;
  // Only an unsigned integer "expiry" counts; anything else leaves 0. Taking the max means expiry
  // never moves back: a current expiry of 1000 and a request for 900 keeps 1000.
  if (const Value* e = request.params.find("expiry"); e != nullptr && e->kind() == vorn_json::Kind::UInt) {
    new_expiry = e->as_uint();
  }
  // An unknown topic gets no reply and still returns success.
  if (auto s = sessions_.find(m.topic); s != sessions_.end()) {
    s->second.expiry = std::max(s->second.expiry, new_expiry);
    SymKey key = s->second.sym_key;
    std::string answer = to_compact_text(JsonRpcResponse::success(request.id, Value(true)));
    auto sent = co_await send_encrypted(m.topic, key, std::move(answer), 1107);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
  }
  diag(DiagLevel::Debug, kSessionTarget,
       "Session extended topic=" + short_topic(m.topic) + " new_expiry=" + std::to_string(new_expiry));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::handle_session_response(const RelayPush& m, const JsonRpcResponse& response) {
  // Only a response whose topic and id match an outstanding settle request is handled here; other
  // responses are only traced.
  auto node = pending_settlements_.extract({m.topic, response.id});
  if (node.empty()) {
    diag(DiagLevel::Trace, kSessionTarget,
         "Session response received topic=" + short_topic(m.topic) + " id=" + std::to_string(response.id) +
             " tag=" + std::to_string(m.tag));
    co_return std::expected<void, WcError>{};
  }
  const std::string topic = node.value().first;
  if (!response.error) {
    diag(DiagLevel::Info, kSessionTarget, "DApp acknowledged settlement -- session fully active topic=" + short_topic(topic));
    auto s = sessions_.find(topic);
    // The settlement entry is already consumed, so a session erased meanwhile ends quietly with no
    // event.
    if (s == sessions_.end()) co_return std::expected<void, WcError>{};
    s->second.state = SessionState::Active;
    emit(events::SessionSettled{topic, s->second.peer_metadata, s->second.pairing_topic});
    // The two session events go out only after SessionSettled is queued.
    co_await emit_session_events(topic);
    co_return std::expected<void, WcError>{};
  }
  diag(DiagLevel::Warn, kSessionTarget,
       "DApp rejected settlement topic=" + short_topic(topic) + " error=" + response.error->message);
  // Reported as a deletion, so the stored row goes too and no later start
  // restores a session the DApp refused.
  std::string peer_name;
  if (auto s = sessions_.find(topic); s != sessions_.end()) {
    peer_name = s->second.peer_metadata.name;
    sessions_.erase(s);
  }
  emit(events::SessionDeleted{topic, peer_name, "DApp rejected settlement"});
  co_return std::expected<void, WcError>{};
}

// Accounts and chains are gathered across all namespaces. The first chain is used, or
// "solana:mainnet" when there is none. Both events go out with tag 1110, and a failure is only
// logged, so chainChanged is still sent after a failed accountsChanged.
boost::asio::awaitable<void> SessionManager::emit_session_events(std::string topic) {
  auto s = sessions_.find(topic);
  if (s == sessions_.end()) co_return;
  auto accounts = Value::array();
  std::vector<std::string> chains;
  for (const auto& [name, ns] : s->second.namespaces) {
    for (const auto& a : ns.accounts) accounts.push(Value(a));
    chains.insert(chains.end(), ns.chains.begin(), ns.chains.end());
  }
  const std::string chain = chains.empty() ? "solana:mainnet" : chains.front();
  SymKey key = s->second.sym_key;
  const std::uint64_t first_id = next_message_id();
  const std::uint64_t second_id = next_message_id();
  // Both ids go into the handled set and the changed set before either message is sent.
  remember_id(s->second, first_id);
  remember_id(s->second, second_id);

  auto first_event = Value::object();
  first_event.set("data", std::move(accounts)).set("name", "accountsChanged");
  auto first_params = Value::object();
  first_params.set("chainId", Value(chain)).set("event", std::move(first_event));
  std::string first = to_compact_text(JsonRpcRequest::create(first_id, "wc_sessionEvent", std::move(first_params)));
  auto a = co_await send_encrypted(topic, key, std::move(first), 1110);
  diag(a ? DiagLevel::Debug : DiagLevel::Warn, kSessionTarget,
       a ? std::string("Emitted accountsChanged event") : "Failed to emit accountsChanged: " + a.error().to_string());

  auto second_event = Value::object();
  second_event.set("data", Value(chain)).set("name", "chainChanged");
  auto second_params = Value::object();
  second_params.set("chainId", Value(chain)).set("event", std::move(second_event));
  std::string second = to_compact_text(JsonRpcRequest::create(second_id, "wc_sessionEvent", std::move(second_params)));
  auto b = co_await send_encrypted(topic, key, std::move(second), 1110);
  diag(b ? DiagLevel::Debug : DiagLevel::Warn, kSessionTarget,
       b ? std::string("Emitted chainChanged event") : "Failed to emit chainChanged: " + b.error().to_string());
}

WcTask<void> SessionManager::approve_request(std::uint64_t id, Value result) {
  // The request leaves the table first, so an unknown session or a failed send loses it for good.
  auto node = pending_requests_.extract(id);
  if (node.empty()) co_return std::unexpected(WcError::protocol("no pending request: " + std::to_string(id)));
  const std::string topic = node.mapped();
  auto s = sessions_.find(topic);
  if (s == sessions_.end()) co_return std::unexpected(WcError::protocol("session not found: " + topic));
  SymKey key = s->second.sym_key;
  std::string answer = to_compact_text(JsonRpcResponse::success(id, std::move(result)));
  auto sent = co_await send_encrypted(topic, key, std::move(answer), 1109);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  diag(DiagLevel::Debug, kSessionTarget, "Session request approved request_id=" + std::to_string(id));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::reject_request(std::uint64_t id) {
  // Same path as approve_request, but the answer is a user-rejected response.
  auto node = pending_requests_.extract(id);
  if (node.empty()) co_return std::unexpected(WcError::protocol("no pending request: " + std::to_string(id)));
  const std::string topic = node.mapped();
  auto s = sessions_.find(topic);
  if (s == sessions_.end()) co_return std::unexpected(WcError::protocol("session not found: " + topic));
  SymKey key = s->second.sym_key;
  std::string answer = to_compact_text(JsonRpcResponse::user_rejected(id));
  auto sent = co_await send_encrypted(topic, key, std::move(answer), 1109);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  diag(DiagLevel::Debug, kSessionTarget, "Session request rejected request_id=" + std::to_string(id));
  co_return std::expected<void, WcError>{};
}

WcTask<void> SessionManager::delete_session(std::string topic) {
  auto s = sessions_.find(topic);
  if (s == sessions_.end()) co_return std::unexpected(WcError::protocol("session not found: " + topic));
  SymKey key = s->second.sym_key;
  auto params = Value::object();
  params.set("code", 6000).set("message", "User disconnected");
  // wc_sessionDelete with code 6000 goes out first (tag 1112), then the unsubscribe. If either
  // fails, the error is returned and the session stays in sessions_.
  std::string request = to_compact_text(JsonRpcRequest::create(next_message_id(), "wc_sessionDelete", std::move(params)));
  auto sent = co_await send_encrypted(topic, key, std::move(request), 1112);
  if (!sent) co_return std::unexpected(std::move(sent.error()));
  auto left = co_await relay_.unsubscribe(topic);
  if (!left) co_return std::unexpected(std::move(left.error()));
  std::string peer_name;
  // Looked up again because the earlier iterator may be stale after the two suspensions.
  if (auto again = sessions_.find(topic); again != sessions_.end()) {
    peer_name = again->second.peer_metadata.name;
    sessions_.erase(again);
  }
  emit(events::SessionDeleted{topic, peer_name, "User disconnected"});
  diag(DiagLevel::Info, kSessionTarget, "Session deleted topic=" + short_topic(topic));
  co_return std::expected<void, WcError>{};
}

// The topic is subscribed first, and only on success is the session stored. It goes straight to
// Active with no settle round trip, replacing any entry with the same topic.
WcTask<void> SessionManager::restore_session(WcSession session) {
  auto sub = co_await relay_.subscribe(session.topic);
  if (!sub) co_return std::unexpected(std::move(sub.error()));
  session.state = SessionState::Active;
  const std::string topic = session.topic;
  sessions_.insert_or_assign(topic, std::move(session));
  diag(DiagLevel::Info, kSessionTarget, "Restored persisted session topic=" + short_topic(topic));
  co_return std::expected<void, WcError>{};
}

}  // namespace vorn_wc
