/*
 * Exercises the wc crypto layer: hex parsing of symmetric and public keys, the sealed envelope
 * format, X25519 session-key agreement, topic derivation and the signed relay token. The envelope
 * tests use a key with every byte set to 1, built by key_of, and they compare whole error texts
 * through decrypt_error. Every helper builds a fresh key, so no test depends on state left by
 * another. Several tests hand the same inputs to the Node script through run_wc_peer and require
 * byte-for-byte agreement both ways.
 */
#include <gtest/gtest.h>

#include "codec/bytes.hpp"
#include "json/parse.hpp"
#include "node_peer.hpp"
#include "wc/crypto.hpp"

using namespace vorn_wc;
using vorn_json::Value;

namespace {

// Builds a 32-byte key with every byte equal to fill, so a test can name a key by one number.
SymKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> b{};
  b.fill(fill);
  return SymKey(b);
}

std::string hex(std::span<const std::uint8_t> b) { return vorn_codec::hex_encode(b); }

// Gives "ok" on success or the full error text, so failures can be compared as plain strings.
std::string decrypt_error(std::vector<std::uint8_t> env) {
  auto r = decrypt_envelope(key_of(1), env);
  return r ? "ok" : r.error().to_string();
}

}  // namespace

TEST(WcCrypto, HexKeyParsingRules) {
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  ASSERT_TRUE(parse_sym_key(lower));
  // Upper- and lower-case hex must give the same key and therefore the same topic.
  EXPECT_EQ(*parse_sym_key(lower), *parse_sym_key(upper));
  EXPECT_EQ(derive_topic(*parse_sym_key(upper)), derive_topic(*parse_sym_key(lower)));

  std::string g = lower;
  g[10] = 'g';
  // The 63-character case uses 'z' and still reports the odd length, so the length check runs
  // before any character is examined. 66 zeros give 33 bytes, and an empty string gives 0 bytes
  // rather than a hex error. The bad character is reported by its index in the text.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(63, 'z'), "Invalid hex: Odd number of digits"},
      {"", "Invalid symmetric key: expected 32 bytes, got 0"},
      {std::string(66, '0'), "Invalid symmetric key: expected 32 bytes, got 33"},
      {g, "Invalid hex: Invalid character 'g' at position 10"},
  };
  for (const auto& [text, want] : cases) {
    auto r = parse_sym_key(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().to_string(), want);
    // pubkey_from_hex must give exactly the same texts as parse_sym_key for the same bad input.
    EXPECT_EQ(pubkey_from_hex(text).error().to_string(), want);
  }
}

TEST(WcCrypto, EnvelopeOpeningFailures) {
  EXPECT_EQ(decrypt_error({}), "Decryption failed: empty envelope");
  // Type 0 needs at least 29 bytes and type 1 needs at least 61, which is 29 plus 32.
  EXPECT_EQ(decrypt_error(std::vector<std::uint8_t>(28, 0)), "Decryption failed: type-0 envelope too short: 28 bytes (min 29)");
  std::vector<std::uint8_t> t1(60, 0);
  t1[0] = 1;
  EXPECT_EQ(decrypt_error(t1), "Decryption failed: type-1 envelope too short: 60 bytes (min 61)");
  EXPECT_EQ(decrypt_error({2}), "Decryption failed: unsupported envelope type: 2 (expected 0 or 1)");

  const std::string text = "{\"id\":1}";
  auto sealed = encrypt_envelope(key_of(1), vorn_codec::as_bytes(text));
  ASSERT_TRUE(sealed);
  // Sealing adds exactly 29 bytes to the plaintext. Two seals of the same text differ, so
  // envelopes cannot be compared with fixed bytes.
  EXPECT_EQ(sealed->size(), text.size() + 29);
  EXPECT_NE(*sealed, *encrypt_envelope(key_of(1), vorn_codec::as_bytes(text)));
  // The loop starts at 1 because flipping bit 0x04 in byte 0 turns type 0 into type 4. That case
  // fails with the unsupported-type text instead of a decryption failure.
  for (std::size_t i = 1; i < sealed->size(); ++i) {
    auto flipped = *sealed;
    flipped[i] ^= 0x04;
    EXPECT_TRUE(decrypt_error(flipped).starts_with("Decryption failed: type-0 decryption failed: ")) << i;
  }
  auto opened = decrypt_envelope(key_of(1), *sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), text);

  // An empty plaintext gives the 29-byte minimum, which opens.
  auto empty = encrypt_envelope(key_of(1), {});
  ASSERT_EQ(empty->size(), 29u);
  EXPECT_TRUE(decrypt_envelope(key_of(1), *empty));

  // Type 1: the sender key bytes play no part.
  std::vector<std::uint8_t> type1{1};
  // A type-1 envelope is the type byte, 32 filler bytes, then the body of a type-0 envelope.
  // Opening it with the symmetric key must ignore the filler entirely.
  type1.resize(33, 0xEE);
  type1.insert(type1.end(), sealed->begin() + 1, sealed->end());
  auto t1_open = decrypt_envelope(key_of(1), type1);
  ASSERT_TRUE(t1_open);
  EXPECT_EQ(std::string(t1_open->begin(), t1_open->end()), text);
}

TEST(WcCrypto, LowOrderPeerKeyIsRefused) {
  auto [secret, pub] = generate_x25519_keypair();
  // The peer key is value-initialised, and derive_session_key must give no key for it.
  X25519Public zero{};
  EXPECT_FALSE(derive_session_key(secret, zero));
}

TEST(WcCrypto, AgreesWithNodeBothWays) {
  auto [mine, my_pub] = generate_x25519_keypair();
  auto [theirs, their_pub] = generate_x25519_keypair();

  // The Node side derives the public key from our secret, and it must match pubkey_to_hex of our
  // own public key.
  auto peer_pub = run_wc_peer(Value::object().set("op", "public").set("secret", hex(mine.bytes())));
  ASSERT_TRUE(peer_pub.find("pub")) << "node peer failed";
  EXPECT_EQ(peer_pub.find("pub")->as_string(), pubkey_to_hex(my_pub));

  auto key = derive_session_key(mine, their_pub);
  ASSERT_TRUE(key);
  // Both directions of the agreement must yield the same key. The Node result, computed from the
  // other secret, must match it too.
  EXPECT_EQ(*key, *derive_session_key(theirs, my_pub));
  auto node_key = run_wc_peer(Value::object()
                                  .set("op", "session_key")
                                  .set("secret", hex(theirs.bytes()))
                                  .set("peer", pubkey_to_hex(my_pub)));
  EXPECT_EQ(node_key.find("key")->as_string(), hex(key->bytes()));
  auto node_topic = run_wc_peer(Value::object().set("op", "topic").set("key", hex(key->bytes())));
  EXPECT_EQ(node_topic.find("topic")->as_string(), derive_topic(*key));

  const std::string text = R"({"id":7,"jsonrpc":"2.0","method":"wc_sessionPing","params":{}})";
  auto sealed = encrypt_envelope(*key, vorn_codec::as_bytes(text));
  // The envelope travels base64-encoded because run_wc_peer puts the job inside single quotes on a
  // shell command line.
  auto opened_by_node = run_wc_peer(
      Value::object().set("op", "open").set("key", hex(key->bytes())).set("envelope", vorn_codec::base64_encode(*sealed)));
  EXPECT_EQ(opened_by_node.find("plaintext")->as_string(), text);

  auto sealed_by_node = run_wc_peer(Value::object().set("op", "seal").set("key", hex(key->bytes())).set("plaintext", text));
  auto bytes = vorn_codec::base64_decode(sealed_by_node.find("envelope")->as_string());
  ASSERT_TRUE(bytes);
  auto opened = decrypt_envelope(*key, *bytes);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string(opened->begin(), opened->end()), text);
}

TEST(WcCrypto, RelayTokenShapeAndSignature) {
  auto key = Ed25519Key::generate();
  const std::string aud = "wss://relay.example.com";
  auto jwt = generate_relay_jwt(key, aud);
  ASSERT_TRUE(jwt);
  // A compact JWT has three dot-separated parts. No '=', '+' or '/' may appear, so the parts are
  // unpadded base64url.
  EXPECT_EQ(std::count(jwt->begin(), jwt->end(), '.'), 2);
  EXPECT_EQ(jwt->find_first_of("=+/"), std::string::npos);
  const auto first = jwt->find('.');
  const auto second = jwt->find('.', first + 1);
  auto header = vorn_codec::base64url_decode(jwt->substr(0, first));
  EXPECT_EQ(std::string(header->begin(), header->end()), R"({"alg":"EdDSA","typ":"JWT"})");
  auto claims_bytes = vorn_codec::base64url_decode(jwt->substr(first + 1, second - first - 1));
  auto claims = vorn_json::parse(std::string(claims_bytes->begin(), claims_bytes->end()));
  ASSERT_TRUE(claims);
  std::vector<std::string> keys;
  for (const auto& m : claims->members()) keys.push_back(m.key);
  // The claim names must appear in sorted order, and exp lies exactly 86400 seconds after iat.
  EXPECT_EQ(keys, (std::vector<std::string>{"act", "aud", "exp", "iat", "iss", "sub"}));
  EXPECT_EQ(claims->find("aud")->as_string(), aud);
  EXPECT_EQ(claims->find("exp")->as_uint() - claims->find("iat")->as_uint(), 86400u);
  EXPECT_TRUE(claims->find("iss")->as_string().starts_with("did:key:z6Mk"));
  // Two tokens for the same key and audience must differ.
  EXPECT_NE(*jwt, *generate_relay_jwt(key, aud));

  auto verified = run_wc_peer(Value::object().set("op", "verify_jwt").set("jwt", *jwt));
  ASSERT_TRUE(verified.find("ok"));
  EXPECT_TRUE(verified.find("ok")->as_bool());
}
