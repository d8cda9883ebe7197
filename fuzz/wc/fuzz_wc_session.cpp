// What a DApp says once the cipher is behind it: each record of the input (cut
// at NUL bytes) is the plain text of one relay message, sealed here with a fixed
// test key in a type 0 or type 1 envelope (or, for a third of the records, sent
// as the raw base64 text of a damaged envelope), on the pairing topic or on an
// already settled session. Proposals that arrive are approved or rejected,
// requests answered. Whatever the wallet publishes in return must open with the
// key it used and be JSON.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codec/bytes.hpp"
#include "db/block_on.hpp"
#include "json/parse.hpp"
#include "support/fuzz_check.hpp"
#include "wc/crypto.hpp"
#include "wc/session.hpp"

namespace {

using namespace vorn_wc;
using vorn_fuzz::check;

const std::string kPairingKeyHex = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";
const std::string kSessionKeyHex = "1f2e3d4c5b6a79880f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778";

struct Published {
  std::string topic;
  std::string message;
};

class RecordingRelay : public RelayPort {
 public:
  WcTask<std::string> subscribe(std::string topic) override { co_return "sub-" + topic.substr(0, 4); }
  WcTask<void> unsubscribe(std::string) override { co_return std::expected<void, WcError>{}; }
  WcTask<void> publish(std::string topic, std::string message, std::uint64_t, std::uint32_t) override {
    published.push_back({std::move(topic), std::move(message)});
    co_return std::expected<void, WcError>{};
  }
  std::vector<Published> published;
};

template <class T>
T run(boost::asio::awaitable<T> op) {
  return vorn_db::block_on(std::move(op));
}

// Type 0: 0 | nonce | sealed. Type 1: 1 | sender public key | nonce | sealed.
std::string seal(const SymKey& key, std::string_view text, bool type1) {
  std::vector<std::uint8_t> out;
  out.push_back(type1 ? 1 : 0);
  if (type1) out.insert(out.end(), 32, 0x5a);
  const std::size_t nonce_at = out.size();
  out.insert(out.end(), 12, 0x07);
  const std::size_t sealed_at = out.size();
  out.resize(sealed_at + text.size() + crypto_aead_chacha20poly1305_IETF_ABYTES);
  unsigned long long written = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + sealed_at, &written,
                                            reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr,
                                            0, nullptr, out.data() + nonce_at, key.data());
  return vorn_codec::base64_encode(out);
}

WcSession settled_session(const SymKey& key) {
  WcSession s;
  s.topic = derive_topic(key);
  s.pairing_topic = "pairing";
  s.peer_metadata = AppMetadata{"Demo", "d", "https://demo", {}};
  s.self_public_key = std::string(64, 'a');
  s.peer_public_key = std::string(64, 'b');
  s.wallet_id = "wallet-1";
  s.wallet_address = "WalletAddr1111111111111111111111111111111111";
  s.namespaces["solana"] = SettledNamespace{{"solana:dev"},
                                            {"solana_signMessage", "solana_signTransaction"},
                                            {},
                                            {"solana:dev:WalletAddr1111111111111111111111111111111111"}};
  s.sym_key = key;
  s.expiry = 4'000'000'000;
  s.created_at = 1'700'000'000;
  s.state = SessionState::Active;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SymKey pairing_key = *parse_sym_key(kPairingKeyHex);
  static const SymKey session_key = *parse_sym_key(kSessionKeyHex);
  static const std::string pairing_topic = derive_topic(pairing_key);
  static const std::string session_topic = derive_topic(session_key);

  RecordingRelay relay;
  SessionManager manager(relay, AppMetadata{"VORN Wallet", "wallet", "https://vorn.example", {}});
  check(run(manager.pair("wc:abc@2?relay-protocol=irn&symKey=" + kPairingKeyHex)).has_value(), "the fixed pairing");
  check(run(manager.restore_session(settled_session(session_key))).has_value(), "the fixed session");
  std::map<std::string, SymKey> keys{{pairing_topic, pairing_key}, {session_topic, session_key}};

  for (auto record : vorn_fuzz::split_all(vorn_fuzz::as_text(data, size), '\0')) {
    if (record.empty()) continue;
    const auto control = static_cast<std::uint8_t>(record.front());
    record.remove_prefix(1);
    const bool on_session = (control & 1) != 0;
    const SymKey& key = on_session ? session_key : pairing_key;
    RelayPush push;
    push.topic = on_session ? session_topic : pairing_topic;
    push.message = (control >> 1) % 3 == 2 ? std::string(record) : seal(key, record, (control >> 1) % 3 == 1);
    push.tag = 1100;
    (void)run(manager.handle_relay_message(std::move(push)));

    for (auto& event : manager.take_events()) {
      if (auto* p = std::get_if<events::SessionProposed>(&event)) {
        if ((control & 0x40) != 0) {
          (void)run(manager.reject_proposal(p->proposal_id));
        } else {
          (void)run(manager.approve_proposal(p->proposal_id, "wallet-1",
                                             "WalletAddr1111111111111111111111111111111111", "solana:dev"));
        }
      } else if (auto* r = std::get_if<events::SessionRequest>(&event)) {
        if ((control & 0x80) != 0) {
          (void)run(manager.reject_request(r->request_id));
        } else {
          auto result = vorn_json::Value::object();
          result.set("signature", "sig");
          (void)run(manager.approve_request(r->request_id, std::move(result)));
        }
      }
    }
  }
  // Settlements go out on topics whose keys the manager made itself; what goes
  // to the fixed topics is checked.
  for (const auto& p : relay.published) {
    auto it = keys.find(p.topic);
    if (it == keys.end()) continue;
    auto bytes = vorn_codec::base64_decode(p.message);
    check(bytes.has_value(), "a published message is base64", p.message);
    auto plain = decrypt_envelope(it->second, *bytes);
    check(plain.has_value(), "a published message opens with its topic's key");
    const std::string text(plain->begin(), plain->end());
    check(vorn_json::parse(text).has_value(), "a published message is JSON", text);
  }
  return 0;
}
