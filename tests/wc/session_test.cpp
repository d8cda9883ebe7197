// The session layer against a recording relay and a scripted DApp that holds its
// own keys: proposal, approval, settlement, requests, deletion, storage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "codec/bytes.hpp"
#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "wc/crypto.hpp"
#include "wc/persistence.hpp"
#include "wc/session.hpp"

using namespace vorn_wc;
using vorn_json::Value;

namespace {

// One recorded publish call. The ttl is not kept.
struct Published {
  std::string topic;
  std::string message;
  std::uint32_t tag;
};

// A relay that only records calls. subscribe answers "sub-" plus the first four characters of the
// topic, and fail_publish makes every publish fail with relay_closed.
class FakeRelay : public RelayPort {
 public:
  WcTask<std::string> subscribe(std::string topic) override {
    subscribed.push_back(topic);
    co_return "sub-" + topic.substr(0, 4);
  }
  WcTask<void> unsubscribe(std::string topic) override {
    unsubscribed.push_back(topic);
    co_return std::expected<void, WcError>{};
  }
  WcTask<void> publish(std::string topic, std::string message, std::uint64_t, std::uint32_t tag) override {
    if (fail_publish) co_return std::unexpected(WcError::relay_closed());
    published.push_back({topic, message, tag});
    co_return std::expected<void, WcError>{};
  }
  std::vector<std::string> subscribed, unsubscribed;
  std::vector<Published> published;
  bool fail_publish = false;
};

// Blocks the test thread until the awaitable finishes, so each manager call completes before the
// next line runs.
template <class T>
T run(boost::asio::awaitable<T> op) {
  return vorn_db::block_on(std::move(op));
}

// DApp-side sealing: encrypts text with key and base64-encodes it, as the messages travel over the
// relay.
std::string seal_text(const SymKey& key, const std::string& text) {
  return vorn_codec::base64_encode(*encrypt_envelope(key, vorn_codec::as_bytes(text)));
}
// Reverses seal_text and parses the plaintext as JSON, so a test can read what the manager
// published.
Value open(const SymKey& key, const std::string& b64) {
  auto bytes = decrypt_envelope(key, *vorn_codec::base64_decode(b64));
  return *vorn_json::parse(std::string(bytes->begin(), bytes->end()));
}

const std::string kPairingKeyHex = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";

// A scripted DApp.
struct DApp {
  // The DApp derives its pairing topic from the URI's key, just as the wallet must.
  SymKey pairing_key = *parse_sym_key(kPairingKeyHex);
  std::string pairing_topic = derive_topic(pairing_key);
  std::pair<X25519Secret, X25519Public> keys = generate_x25519_keypair();

  // Builds a wc_sessionPropose with the same id at the top level and in params. namespaces is
  // spliced in as raw JSON members. The message is sealed with the pairing key and pushed on the
  // pairing topic with tag 1100. The default name contains "<b>" to show metadata is passed on as
  // plain text.
  RelayPush propose(std::uint64_t id, const std::string& namespaces,
                    const std::string& metadata = R"({"name":"Demo <b>","description":"d","url":"https://demo","icons":[]})") {
    std::string text = R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","method":"wc_sessionPropose","params":{"id":)" +
                       std::to_string(id) + R"(,"proposer":{"publicKey":")" + pubkey_to_hex(keys.second) +
                       R"(","metadata":)" + metadata + "}," + namespaces + "}}";
    return RelayPush{pairing_topic, seal_text(pairing_key, text), 0, 1100};
  }
};

struct Fixture : ::testing::Test {
  FakeRelay relay;
  SessionManager manager{relay, AppMetadata{"VORN Wallet", "Human-in-the-loop wallet for crypto agents",
                                            "https://vorn.example", {"https://vorn.example/icon.png"}}};
  DApp dapp;

  void pair() {
    // The URI's topic is "abc", yet the returned topic must equal the one derived from symKey.
    auto topic = run(manager.pair("wc:abc@2?relay-protocol=irn&symKey=" + kPairingKeyHex));
    ASSERT_TRUE(topic) << topic.error().to_string();
    ASSERT_EQ(*topic, dapp.pairing_topic);
  }

  // Pairs, proposes and approves; gives the session topic and key.
  std::pair<std::string, SymKey> settle() {
    pair();
    auto r = run(manager.handle_relay_message(dapp.propose(77, R"("requiredNamespaces":{"solana":{"chains":["solana:dev"],"methods":["solana_signMessage"]}})")));
    EXPECT_TRUE(r);
    auto topic = run(manager.approve_proposal(77, "wallet-1", "WalletAddr1111111111111111111111111111111111", "solana:dev"));
    EXPECT_TRUE(topic);
    auto answer = open(dapp.pairing_key, relay.published.at(0).message);
    auto responder = *pubkey_from_hex(answer.find("result")->find("responderPublicKey")->as_string());
    auto key = *derive_session_key(dapp.keys.first, responder);
    return {*topic, key};
  }
};

// Keeps only the events of type E, in their original order.
template <class E>
std::vector<E> events_of(std::vector<WcEvent> all) {
  std::vector<E> out;
  for (auto& e : all)
    if (auto* p = std::get_if<E>(&e)) out.push_back(std::move(*p));
  return out;
}

}  // namespace

TEST_F(Fixture, ProposalApprovalSettlementAndSigningRequest) {
  auto [topic, key] = settle();
  // The session topic is derived from the agreed key. Subscriptions go to the pairing topic first
  // and the session topic second.
  ASSERT_EQ(topic, derive_topic(key));
  EXPECT_EQ(relay.subscribed, (std::vector<std::string>{dapp.pairing_topic, topic}));

  // The proposal was announced with the DApp's text as plain data.
  auto first = manager.take_events();
  auto proposed = events_of<events::SessionProposed>(first);
  ASSERT_EQ(proposed.size(), 1u);
  EXPECT_EQ(proposed[0].proposal_id, 77u);
  EXPECT_EQ(proposed[0].proposer_metadata.name, "Demo <b>");
  EXPECT_EQ(proposed[0].required_chains, (std::vector<std::string>{"solana:dev"}));

  // Answer on the pairing (tag 1101, id of the request), settlement on the session (1102).
  ASSERT_EQ(relay.published.size(), 2u);
  EXPECT_EQ(relay.published[0].tag, 1101u);
  EXPECT_EQ(open(dapp.pairing_key, relay.published[0].message).find("id")->as_uint(), 77u);
  EXPECT_EQ(relay.published[1].topic, topic);
  EXPECT_EQ(relay.published[1].tag, 1102u);
  auto settle = open(key, relay.published[1].message);
  EXPECT_EQ(settle.find("method")->as_string(), "wc_sessionSettle");
  const auto& ns = *settle.find("params")->find("namespaces")->find("solana");
  EXPECT_EQ(ns.find("accounts")->items().at(0).as_string(), "solana:dev:WalletAddr1111111111111111111111111111111111");
  // The settlement lists five methods although the DApp required one.
  EXPECT_EQ(ns.find("methods")->items().size(), 5u);
  // The session stays Settling until the DApp acknowledges the settlement.
  EXPECT_EQ(manager.get_session(topic)->state, SessionState::Settling);

  // The DApp acknowledges: Active, SessionSettled, then accountsChanged and chainChanged.
  const auto settle_id = settle.find("id")->as_uint();
  std::string ack = R"({"id":)" + std::to_string(settle_id) + R"(,"jsonrpc":"2.0","result":true})";
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{topic, seal_text(key, ack), 0, 1103})));
  EXPECT_EQ(manager.get_session(topic)->state, SessionState::Active);
  EXPECT_EQ(events_of<events::SessionSettled>(manager.take_events()).size(), 1u);
  ASSERT_EQ(relay.published.size(), 4u);
  auto accounts = open(key, relay.published[2].message);
  auto chain = open(key, relay.published[3].message);
  EXPECT_EQ(vorn_json::to_compact(*accounts.find("params")),
            R"({"chainId":"solana:dev","event":{"data":["solana:dev:WalletAddr1111111111111111111111111111111111"],"name":"accountsChanged"}})");
  // The two follow-up events carry consecutive request ids.
  EXPECT_EQ(chain.find("id")->as_uint(), accounts.find("id")->as_uint() + 1);

  // solana_getAccounts is answered at once; solana_signMessage waits for the human.
  std::string get = R"({"id":5,"jsonrpc":"2.0","method":"wc_sessionRequest","params":{"chainId":"solana:dev","request":{"method":"solana_getAccounts","params":{}}}})";
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{topic, seal_text(key, get), 0, 1108})));
  auto got = open(key, relay.published.back().message);
  // The answer's tag is the request's tag plus one.
  EXPECT_EQ(relay.published.back().tag, 1109u);
  EXPECT_EQ(vorn_json::to_compact(*got.find("result")),
            R"([{"address":"solana:dev:WalletAddr1111111111111111111111111111111111","pubkey":"WalletAddr1111111111111111111111111111111111"}])");

  std::string sign = R"({"id":6,"jsonrpc":"2.0","method":"wc_sessionRequest","params":{"chainId":"solana:dev","request":{"method":"solana_signMessage","params":{"message":"aGk="}}}})";
  const auto before = relay.published.size();
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{topic, seal_text(key, sign), 0, 1108})));
  // solana_signMessage publishes nothing until approve_request is called.
  EXPECT_EQ(relay.published.size(), before);
  auto requests = events_of<events::SessionRequest>(manager.take_events());
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "solana_signMessage");
  EXPECT_EQ(requests[0].request_id, 6u);

  auto sig = Value::object();
  sig.set("signature", "sig58");
  ASSERT_TRUE(run(manager.approve_request(6, sig)));
  auto answer = open(key, relay.published.back().message);
  EXPECT_EQ(vorn_json::to_compact(answer), R"({"id":6,"jsonrpc":"2.0","result":{"signature":"sig58"}})");
  // The pending request is removed once answered, so a second approval is an error.
  auto again = run(manager.approve_request(6, Value()));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(), "Protocol error: no pending request: 6");

  // Unsupported methods are refused with -32601, case-sensitively.
  std::string odd = R"({"id":8,"jsonrpc":"2.0","method":"wc_sessionRequest","params":{"chainId":"c","request":{"method":"solana_SignMessage","params":null}}})";
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{topic, seal_text(key, odd), 0, 1108})));
  // Parsing the answer as a JSON-RPC response and writing it back checks that it reads as an error
  // response.
  EXPECT_EQ(to_compact_text(*vorn_json::from_value(open(key, relay.published.back().message), read_json_rpc_response)),
            R"({"id":8,"jsonrpc":"2.0","error":{"code":-32601,"message":"unsupported method: solana_SignMessage"}})");

  // The user disconnects.
  ASSERT_TRUE(run(manager.delete_session(topic)));
  auto del = open(key, relay.published.back().message);
  // Deletion is published with tag 1112 and code 6000, and the session and its topic are
  // forgotten. A second delete_session reports that the session was not found.
  EXPECT_EQ(relay.published.back().tag, 1112u);
  EXPECT_EQ(vorn_json::to_compact(*del.find("params")), R"({"code":6000,"message":"User disconnected"})");
  EXPECT_EQ(manager.get_session(topic), nullptr);
  auto deleted = events_of<events::SessionDeleted>(manager.take_events());
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].reason, "User disconnected");
  EXPECT_EQ(run(manager.delete_session(topic)).error().to_string(), "Protocol error: session not found: " + topic);
}

TEST_F(Fixture, PingAnsweredAndUnknownMethodIgnored) {
  auto [topic, key] = settle();
  manager.take_events();
  ASSERT_TRUE(run(manager.handle_relay_message(
      RelayPush{topic, seal_text(key, R"({"id":7,"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})"), 0, 1114})));
  EXPECT_EQ(vorn_json::to_compact(open(key, relay.published.back().message)), R"({"id":7,"jsonrpc":"2.0","result":true})");
  // A ping on tag 1114 is answered with result true on tag 1115.
  EXPECT_EQ(relay.published.back().tag, 1115u);
  auto evs = manager.take_events();
  ASSERT_EQ(evs.size(), 2u);
  // The log text begins "WC [" followed by the first eight characters of the topic, which is
  // twelve characters in all.
  EXPECT_EQ(std::get<events::Log>(evs[0]).message.substr(0, 12), "WC [" + topic.substr(0, 8));
  EXPECT_TRUE(std::holds_alternative<events::SessionPinged>(evs[1]));

  const auto before = relay.published.size();
  ASSERT_TRUE(run(manager.handle_relay_message(
      RelayPush{topic, seal_text(key, R"({"id":9,"jsonrpc":"2.0","method":"wc_sessionEvent","params":{}})"), 0, 1110})));
  // An unhandled method gets no reply, only logs, the second of them a warning.
  EXPECT_EQ(relay.published.size(), before);
  auto logs = events_of<events::Log>(manager.take_events());
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1].level, "warn");

  auto no_id = run(manager.handle_relay_message(
      RelayPush{topic, seal_text(key, R"({"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})"), 0, 1114}));
  // A request without an id fails with a Json error and emits no events.
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error().kind, WcErrorKind::Json);
  EXPECT_TRUE(manager.take_events().empty());
}

TEST_F(Fixture, NonSolanaProposalIsRefusedWith5001) {
  pair();
  // Namespace names are matched case-sensitively: "Solana" in the optional namespaces does not
  // count as solana.
  ASSERT_TRUE(run(manager.handle_relay_message(
      dapp.propose(3, R"("requiredNamespaces":{"eip155":{"methods":["eth_sign"]}},"optionalNamespaces":{"Solana":{"methods":[]}})"))));
  // The refusal is published on the pairing topic with tag 1101, code 5001, and no proposal is
  // kept.
  EXPECT_EQ(manager.pending_proposal_count(), 0u);
  ASSERT_EQ(relay.published.size(), 1u);
  EXPECT_EQ(relay.published[0].tag, 1101u);
  auto answer = open(dapp.pairing_key, relay.published[0].message);
  EXPECT_EQ(answer.find("error")->find("code")->as_int(), 5001);
  auto failed = events_of<events::PairingFailed>(manager.take_events());
  ASSERT_EQ(failed.size(), 1u);
  // The error names the DApp and the namespaces it asked for.
  EXPECT_EQ(failed[0].error, "Demo <b> requires eip155, Solana (not Solana) — not supported");
}

const char* kSolanaOnly = R"("requiredNamespaces":{"solana":{"chains":["solana:dev"],"methods":["solana_signMessage"]}})";

TEST_F(Fixture, AProposalWhoseIdIsWaitingIsRefusedAndTheFirstStays) {
  pair();
  ASSERT_TRUE(run(manager.handle_relay_message(dapp.propose(77, kSolanaOnly))));
  // Same id, different metadata: the second proposal is refused with code 5000 and the first is
  // not replaced.
  ASSERT_TRUE(run(manager.handle_relay_message(dapp.propose(
      77, kSolanaOnly, R"({"name":"Other","description":"o","url":"https://other","icons":[]})"))));
  EXPECT_EQ(manager.pending_proposal_count(), 1u);
  ASSERT_EQ(relay.published.size(), 1u);
  auto answer = open(dapp.pairing_key, relay.published[0].message);
  EXPECT_EQ(vorn_json::to_compact(*answer.find("error")),
            R"({"code":5000,"message":"Proposal refused: a proposal with this id is already waiting"})");
  EXPECT_EQ(events_of<events::SessionProposed>(manager.take_events()).size(), 1u);

  auto topic = run(manager.approve_proposal(77, "wallet-1", "WalletAddr", "solana:dev"));
  ASSERT_TRUE(topic);
  // Approval uses the first proposal's metadata.
  EXPECT_EQ(manager.get_session(*topic)->peer_metadata.name, "Demo <b>");
}

TEST_F(Fixture, ALinkIsUsedOnceItsProposalCameAndPairingWithItAgainSaysSo) {
  const std::string uri = "wc:abc@2?relay-protocol=irn&symKey=" + kPairingKeyHex;
  // Pasted twice before the DApp proposed: the wallet listens again.
  pair();
  // Pairing twice with the same link before any proposal arrives is allowed.
  pair();
  ASSERT_TRUE(run(manager.handle_relay_message(dapp.propose(77, kSolanaOnly))));
  const std::size_t subscriptions = relay.subscribed.size();
  // After a proposal has come on the link, pairing again fails without subscribing again.
  auto again = run(manager.pair(uri));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string().rfind("Protocol error: This link was already used: ", 0), 0u) << again.error().to_string();
  EXPECT_NE(again.error().to_string().find("Ask the DApp for a new link"), std::string::npos);
  EXPECT_EQ(relay.subscribed.size(), subscriptions);
  // Still used once the proposal became a session.
  ASSERT_TRUE(run(manager.approve_proposal(77, "wallet-1", "WalletAddr", "solana:dev")));
  // The link stays used after its proposal becomes a session.
  EXPECT_FALSE(run(manager.pair(uri)));
}

TEST_F(Fixture, ProposalsBeyondTheBoundAreRefused) {
  pair();
  // One proposal more than the bound: every call succeeds, but only the extra proposal is refused.
  for (std::uint64_t id = 1; id <= kMaxPendingProposals + 1; ++id)
    ASSERT_TRUE(run(manager.handle_relay_message(dapp.propose(id, kSolanaOnly))));
  EXPECT_EQ(manager.pending_proposal_count(), kMaxPendingProposals);
  EXPECT_EQ(events_of<events::SessionProposed>(manager.take_events()).size(), kMaxPendingProposals);
  ASSERT_EQ(relay.published.size(), 1u);
  auto answer = open(dapp.pairing_key, relay.published[0].message);
  EXPECT_EQ(answer.find("error")->find("message")->as_string(),
            "Proposal refused: too many proposals are waiting for the user");
}

TEST_F(Fixture, ADAppsMetadataIsBoundedBeforeItIsShownOrStored) {
  pair();
  // Two-byte characters after one ASCII byte, so that the cut falls inside one.
  std::string name = "x";
  for (int i = 0; i < 100'000; ++i) name += "\\u00e9";
  const std::string long_icon = "https://demo/" + std::string(kMaxPeerIconBytes, 'i');
  const std::string metadata = R"({"name":")" + name + R"(","description":")" + std::string(200'000, 'd') +
                               R"(","url":"https://demo/)" + std::string(200'000, 'u') + R"(","icons":[")" +
                               long_icon + R"(","a","b","c","d","e"]})";
  ASSERT_TRUE(run(manager.handle_relay_message(dapp.propose(5, kSolanaOnly, metadata))));
  auto proposed = events_of<events::SessionProposed>(manager.take_events());
  ASSERT_EQ(proposed.size(), 1u);
  const AppMetadata& shown = proposed[0].proposer_metadata;
  std::string kept = "x";
  while (kept.size() + 2 <= kMaxPeerNameBytes) kept += "\xc3\xa9";
  EXPECT_EQ(shown.name, kept);
  EXPECT_EQ(shown.description, std::string(kMaxPeerDescriptionBytes, 'd'));
  EXPECT_EQ(shown.url.size(), kMaxPeerUrlBytes);
  // The first icon exceeds kMaxPeerIconBytes by its prefix and is dropped. The remaining five are
  // cut to the first four.
  EXPECT_EQ(shown.icons, (std::vector<std::string>{"a", "b", "c", "d"}));

  auto topic = run(manager.approve_proposal(5, "wallet-1", "WalletAddr", "solana:dev"));
  ASSERT_TRUE(topic);
  // The stored session gets the same bounded metadata that was shown.
  EXPECT_EQ(manager.get_session(*topic)->peer_metadata, shown);
}

TEST_F(Fixture, UnknownTopicAndBadPayloads) {
  pair();
  manager.take_events();
  // A message on an unknown topic is not an error. It is logged with the pairing and session
  // counts and the first eight characters of each known topic.
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{"abc", "AAAA", 0, 1})));
  auto logs = events_of<events::Log>(manager.take_events());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].message, "WC [abc]: relay msg tag=1 on UNKNOWN topic (pairings=1, sessions=0, known=" +
                                 dapp.pairing_topic.substr(0, 8) + ")");

  // "!!" is not base64, so decoding fails before any decryption.
  auto bad = run(manager.handle_relay_message(RelayPush{dapp.pairing_topic, "!!", 0, 1}));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().to_string().starts_with("Decryption failed: base64 decode failed: "));
  auto response = run(manager.handle_relay_message(
      RelayPush{dapp.pairing_topic, seal_text(dapp.pairing_key, R"({"id":1,"jsonrpc":"2.0","result":true})"), 0, 1}));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().to_string().starts_with("Protocol error: failed to parse pairing message: "));
  // Both failures on the pairing topic are reported as PairingFailed events.
  EXPECT_EQ(events_of<events::PairingFailed>(manager.take_events()).size(), 2u);

  // An expiry of 1 is long past, so pairing is refused before anything else happens.
  auto expired = run(manager.pair("wc:abc@2?expiryTimestamp=1&symKey=" + kPairingKeyHex));
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().to_string(),
            "Protocol error: Login code expired - please refresh the DApp page and copy a new connection code");
}

TEST_F(Fixture, SettledSessionIsStoredAndRestored) {
  auto [topic, key] = settle();
  // The directory name includes the process id so parallel runs do not share a database. It is
  // wiped before and after use.
  std::string dir = (std::filesystem::temp_directory_path() / ("vorn-wc-test-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(dir);
  auto db = vorn_db::block_on(vorn_db::RequestDb::open(std::filesystem::path(dir) / "vorn.db"));
  ASSERT_TRUE(db);
  // Migrations must run before WcSessionDb can save or list.
  ASSERT_TRUE(vorn_db::block_on(vorn_db::run_all_migrations(db->pool())));
  vorn_db::WcSessionDb store(db->pool());
  ASSERT_TRUE(vorn_db::block_on(store.save_session(wc_session_to_row(*manager.get_session(topic)))));

  auto rows = vorn_db::block_on(store.list_active());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  auto restored = row_to_wc_session(rows->front());
  ASSERT_TRUE(restored);

  FakeRelay relay2;
  SessionManager manager2(relay2, AppMetadata{});
  // Restoring subscribes to the session topic only, and the session is Active with the same key.
  ASSERT_TRUE(run(manager2.restore_session(std::move(*restored))));
  EXPECT_EQ(relay2.subscribed, std::vector<std::string>{topic});
  ASSERT_NE(manager2.get_session(topic), nullptr);
  EXPECT_EQ(manager2.get_session(topic)->state, SessionState::Active);
  ASSERT_TRUE(run(manager2.handle_relay_message(
      RelayPush{topic, seal_text(key, R"({"id":7,"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})"), 0, 1114})));
  EXPECT_EQ(vorn_json::to_compact(open(key, relay2.published.back().message)), R"({"id":7,"jsonrpc":"2.0","result":true})");
  std::filesystem::remove_all(dir);
}

namespace {

// Proposes under `proposal_id`, approves, and gives the session topic, its key
// and the id of its settlement request.
struct Settled {
  std::string topic;
  SymKey key;
  std::uint64_t settle_id;
};
// Does not pair first; the caller must. The proposal answer is the second-to-last publish, because
// approval publishes the answer and then the settlement.
Settled propose_and_approve(Fixture& f, std::uint64_t proposal_id) {
  auto r = run(f.manager.handle_relay_message(f.dapp.propose(
      proposal_id, R"("requiredNamespaces":{"solana":{"chains":["solana:dev"],"methods":["solana_signMessage"]}})")));
  EXPECT_TRUE(r);
  auto topic = run(f.manager.approve_proposal(proposal_id, "wallet-1", "WalletAddr", "solana:dev"));
  EXPECT_TRUE(topic);
  const auto answer = open(f.dapp.pairing_key, f.relay.published.at(f.relay.published.size() - 2).message);
  auto responder = *pubkey_from_hex(answer.find("result")->find("responderPublicKey")->as_string());
  auto key = *derive_session_key(f.dapp.keys.first, responder);
  const auto settle = open(key, f.relay.published.back().message);
  return {*topic, key, settle.find("id")->as_uint()};
}

// With refused set, the acknowledgement carries an error with code 5000 instead of result true.
RelayPush ack(const Settled& s, bool refused = false) {
  std::string body = refused ? R"("error":{"code":5000,"message":"no"})" : R"("result":true)";
  return RelayPush{s.topic, seal_text(s.key, R"({"id":)" + std::to_string(s.settle_id) + R"(,"jsonrpc":"2.0",)" + body + "}"),
                   0, 1103};
}

}  // namespace

TEST_F(Fixture, TwoApprovalsInOneSecondBothSettle) {
  pair();
  Settled a = propose_and_approve(*this, 77);
  Settled b = propose_and_approve(*this, 78);
  ASSERT_NE(a.topic, b.topic);
  // Ids are milliseconds × 1,000 plus a counter: never the same twice.
  EXPECT_NE(a.settle_id, b.settle_id);
  EXPECT_GT(a.settle_id, 1'600'000'000'000'000u);
  (void)manager.take_events();
  // SessionSettled events come in the order the acknowledgements arrive.
  ASSERT_TRUE(run(manager.handle_relay_message(ack(a))));
  ASSERT_TRUE(run(manager.handle_relay_message(ack(b))));
  auto settled = events_of<events::SessionSettled>(manager.take_events());
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[0].topic, a.topic);
  EXPECT_EQ(settled[1].topic, b.topic);
  EXPECT_EQ(manager.get_session(a.topic)->state, SessionState::Active);
  EXPECT_EQ(manager.get_session(b.topic)->state, SessionState::Active);
}

TEST_F(Fixture, SettlementAnswerCountsOnlyOnItsOwnTopic) {
  pair();
  Settled a = propose_and_approve(*this, 77);
  Settled b = propose_and_approve(*this, 78);
  (void)manager.take_events();
  // B's DApp answers with A's settlement id: nothing settles.
  Settled wrong{b.topic, b.key, a.settle_id};
  // Settlement ids are matched per topic: A's id on B's topic settles nothing, and B stays
  // Settling.
  ASSERT_TRUE(run(manager.handle_relay_message(ack(wrong))));
  EXPECT_TRUE(events_of<events::SessionSettled>(manager.take_events()).empty());
  EXPECT_EQ(manager.get_session(b.topic)->state, SessionState::Settling);
}

TEST_F(Fixture, RefusedSettlementIsReportedAsDeletion) {
  pair();
  Settled a = propose_and_approve(*this, 77);
  (void)manager.take_events();
  // A refused settlement removes the session and reports it as a deletion with the DApp's name.
  ASSERT_TRUE(run(manager.handle_relay_message(ack(a, true))));
  EXPECT_EQ(manager.get_session(a.topic), nullptr);
  auto deleted = events_of<events::SessionDeleted>(manager.take_events());
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].topic, a.topic);
  EXPECT_EQ(deleted[0].peer_name, "Demo <b>");
  EXPECT_EQ(deleted[0].reason, "DApp rejected settlement");
}

TEST_F(Fixture, MessagesHandledBeforeARestartAreNotHandledAgain) {
  pair();
  Settled s = propose_and_approve(*this, 77);
  ASSERT_TRUE(run(manager.handle_relay_message(ack(s))));
  const std::string sign =
      R"({"id":6,"jsonrpc":"2.0","method":"wc_sessionRequest","params":{"chainId":"solana:dev","request":{"method":"solana_signMessage","params":{}}}})";
  ASSERT_TRUE(run(manager.handle_relay_message(RelayPush{s.topic, seal_text(s.key, sign), 0, 1108})));
  ASSERT_TRUE(run(manager.reject_request(6)));
  // The ids changed on this item reach the store through take_handled_changes.
  auto changes = manager.take_handled_changes();
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].first, s.topic);
  EXPECT_TRUE(manager.take_handled_changes().empty());

  // Stored and restored, as after a restart with a fresh relay identity.
  auto row = wc_session_to_row(*manager.get_session(s.topic));
  // The handled ids must be put into the row by hand, because wc_session_to_row does not read them
  // from the manager.
  row.handled_ids = changes[0].second;
  auto restored = row_to_wc_session(row);
  ASSERT_TRUE(restored);
  FakeRelay relay2;
  SessionManager manager2(relay2, AppMetadata{});
  ASSERT_TRUE(run(manager2.restore_session(std::move(*restored))));

  // The relay hands over the topic's old messages: the DApp's request, its
  // acknowledgement, and the wallet's own settlement, events and answer.
  std::vector<RelayPush> replayed{RelayPush{s.topic, seal_text(s.key, sign), 0, 1108}, ack(s)};
  // Index 0 is the proposal answer on the pairing topic. The wallet's own later messages on the
  // session topic are replayed with tag 0.
  for (std::size_t i = 1; i < relay.published.size(); ++i) {
    if (relay.published[i].topic == s.topic) replayed.push_back(RelayPush{s.topic, relay.published[i].message, 0, 0});
  }
  for (const auto& push : replayed) ASSERT_TRUE(run(manager2.handle_relay_message(push)));
  // No replayed message may cause a publish, a request event or even a log.
  EXPECT_TRUE(relay2.published.empty());
  auto events = manager2.take_events();
  EXPECT_TRUE(events_of<events::SessionRequest>(events).empty());
  EXPECT_TRUE(events_of<events::Log>(events).empty()) << "no replayed message is even logged as handled";

  // A new request is handled as usual.
  const std::string ping = R"({"id":9,"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})";
  ASSERT_TRUE(run(manager2.handle_relay_message(RelayPush{s.topic, seal_text(s.key, ping), 0, 1114})));
  // A request whose id was never handled is answered with exactly one publish.
  EXPECT_EQ(relay2.published.size(), 1u);
}

TEST(HandledIds, KeepTheNewestWithinTheBoundAndReadBack) {
  HandledIds ids;
  // Adding 1 through kHandledIdLimit + 10 drops the ten oldest, leaving 11 through kHandledIdLimit
  // + 10.
  for (std::uint64_t i = 1; i <= kHandledIdLimit + 10; ++i) ids.add(i);
  ids.add(20);  // already there: no change
  EXPECT_EQ(ids.ids.size(), kHandledIdLimit);
  EXPECT_FALSE(ids.contains(10));
  EXPECT_TRUE(ids.contains(11));
  EXPECT_TRUE(ids.contains(kHandledIdLimit + 10));
  EXPECT_EQ(handled_ids_from_text(handled_ids_to_text(ids)), ids);
  // The largest 64-bit value is written in full, not rounded through a floating-point number.
  EXPECT_EQ(handled_ids_to_text(HandledIds{{18446744073709551615u}}), "[18446744073709551615]");
  EXPECT_TRUE(handled_ids_from_text("not json").ids.empty());
  // Text that is not JSON, or that holds a negative id, reads back as empty.
  EXPECT_TRUE(handled_ids_from_text("[-1]").ids.empty());
}
