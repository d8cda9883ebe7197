/*
 * Seals wallet secrets under a password and opens them again, checking the sizes of the sealed
 * parts, that each seal draws a new salt and nonce, and that any altered byte or wrong password
 * fails with one shared error. It also pins the exact JSON plaintext the writer produces and the
 * inputs the strict reader accepts. Key derivation and the private-key fingerprint are checked on
 * their own. Records are exchanged both ways with the node script wallet_seal.js to show both
 * sides use the same format. A release observer hook confirms that temporary buffers are zeroed
 * before their memory is given back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "codec/bytes.hpp"
#include "json/write.hpp"
#include "wallet/keys.hpp"
#include "wallet/sealing.hpp"
#include "node_peer.hpp"

using namespace vorn_wallet;

namespace {

// The private key is the 32 bytes 0, 8, ..., 248, so a byte changed or dropped in a round trip
// shows up; the default phrase is used as given.
WalletSecrets sample_secrets(std::string_view phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow") {
  WalletSecrets s;
  s.seed_phrase = SecretString(phrase);
  for (int i = 0; i < 32; ++i) s.private_key.push_back(static_cast<std::uint8_t>(i * 8));
  return s;
}

// parse_uuid's result is dereferenced without a check, so this text must stay a valid UUID.
const vorn_codec::Uuid kId = *vorn_codec::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");


}  // namespace

TEST(Sealing, RoundTripAndFreshRandomness) {
  const WalletSecrets secrets = sample_secrets();
  // Both seals use the same id, secrets and password, so the inequalities below can only come from
  // a salt and nonce drawn fresh on each call.
  auto a = encrypt_secrets(kId, secrets, "hunter2");
  auto b = encrypt_secrets(kId, secrets, "hunter2");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->wallet_id, kId);
  EXPECT_EQ(a->salt.size(), 16u);
  EXPECT_EQ(a->nonce.size(), 12u);
  // The blob is the plaintext JSON plus 16 bytes; for these secrets that is the length of
  // wallet_secrets_json(secrets) + 16.
  EXPECT_EQ(a->encrypted_blob.size(), wallet_secrets_json(secrets).size() + 16);
  EXPECT_NE(a->salt, b->salt);
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->encrypted_blob, b->encrypted_blob);

  // Only the record and the password are passed in; the salt and nonce come from the record
  // itself.
  auto opened = decrypt_secrets(*a, "hunter2");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->seed_phrase, secrets.seed_phrase);
  EXPECT_EQ(opened->private_key, secrets.private_key);

  // The empty password is a password like any other.
  auto empty = encrypt_secrets(kId, secrets, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(decrypt_secrets(*empty, ""));
  // An empty password does not open a record sealed under "hunter2"; it fails like any other wrong
  // password.
  EXPECT_EQ(decrypt_secrets(*a, "").error(), WalletError::decryption());
  // A wrong password and corrupted data give the same text, so a caller cannot tell the two apart.
  EXPECT_EQ(decrypt_secrets(*a, "hunter3").error().to_string(), "decryption error: wrong password or corrupted data");
}

TEST(Sealing, AnyAlteredByteFailsToOpen) {
  auto sealed = encrypt_secrets(kId, sample_secrets(), "pw");
  ASSERT_TRUE(sealed);
  // One bit in each of the blob's first, middle and tag bytes, the salt and the nonce.
  const std::size_t n = sealed->encrypted_blob.size();
  // Each trial starts from a copy of the good record, so exactly one bit differs; n is the blob
  // size, so n - 1 is its last byte.
  for (std::size_t i : {std::size_t{0}, n / 2, n - 1}) {
    auto bad = *sealed;
    bad.encrypted_blob[i] ^= 0x01;
    EXPECT_EQ(decrypt_secrets(bad, "pw").error(), WalletError::decryption()) << "blob byte " << i;
  }
  auto bad_salt = *sealed;
  // Indexing salt[5] and nonce[11] relies on the 16- and 12-byte sizes checked in the first test.
  bad_salt.salt[5] ^= 0x80;
  EXPECT_EQ(decrypt_secrets(bad_salt, "pw").error(), WalletError::decryption());
  auto bad_nonce = *sealed;
  bad_nonce.nonce[11] ^= 0x10;
  EXPECT_EQ(decrypt_secrets(bad_nonce, "pw").error(), WalletError::decryption());

  // A nonce one byte short or one byte long gets the ordinary decryption error, not a separate
  // length error.
  for (std::size_t len : {11u, 13u}) {
    auto wrong = *sealed;
    wrong.nonce.resize(len);
    EXPECT_EQ(decrypt_secrets(wrong, "pw").error(), WalletError::decryption());
  }
  auto short_salt = *sealed;
  // A 7-byte salt fails earlier, in key derivation, with that step's own message rather than the
  // decryption error.
  short_salt.salt.resize(7);
  EXPECT_EQ(decrypt_secrets(short_salt, "pw").error().to_string(), "key derivation error: salt is too short");
  auto short_blob = *sealed;
  // A blob of 10 bytes is shorter than the 16 bytes the seal adds, and it still reports only a
  // decryption error.
  short_blob.encrypted_blob.resize(10);
  EXPECT_EQ(decrypt_secrets(short_blob, "pw").error(), WalletError::decryption());
}

TEST(Sealing, PlaintextFormAndReader) {
  WalletSecrets s;
  // An empty phrase and 32 zero bytes pin the key order, the absence of spaces, and each key byte
  // written as a decimal array item.
  s.private_key.assign(32, 0);
  EXPECT_EQ(wallet_secrets_json(s).view(),
            "{\"seed_phrase\":\"\",\"private_key\":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}");
  WalletSecrets odd;
  odd.seed_phrase = SecretString("a\"b\\c\n\x01 \xc3\xa9");
  odd.private_key = {255, 10, 7};
  EXPECT_EQ(wallet_secrets_json(odd).view(),
            "{\"seed_phrase\":\"a\\\"b\\\\c\\n\\u0001 \xc3\xa9\",\"private_key\":[255,10,7]}");
  // Reading the written text back gives the same phrase and key, so the writer and the reader
  // agree on every one of these escapes.
  auto back = read_wallet_secrets(wallet_secrets_json(odd).view());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seed_phrase, odd.seed_phrase);
  EXPECT_EQ(back->private_key, odd.private_key);

  struct Case { const char* text; bool ok; };
  const Case cases[] = {
      {R"( {"private_key":[1, 2],"other":{"x":[null]},"seed_phrase":"w\u00e9 \ud83d\ude00"} )", true},
      {R"({"seed_phrase":"a","private_key":[1],"seed_phrase":"b"})", false},
      {R"({"seed_phrase":"a"})", false},
      {R"({"seed_phrase":"a","private_key":[256]})", false},
      {R"({"seed_phrase":"a","private_key":[-1]})", false},
      {R"({"seed_phrase":"a","private_key":[1.0]})", false},
      {R"({"seed_phrase":"a","private_key":[01]})", false},
      {R"({"seed_phrase":5,"private_key":[]})", false},
      {R"({"seed_phrase":"a","private_key":[]} x)", false},
      {R"({"seed_phrase":"\ud800","private_key":[]})", false},
      {R"({"seed_phrase":"a","private_key":[1,]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wallet_secrets(c.text).has_value(), c.ok) << c.text;
  auto emoji = read_wallet_secrets(cases[0].text);
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->seed_phrase.view(), "w\xc3\xa9 \xf0\x9f\x98\x80");
}

TEST(Sealing, KeyDerivationAndFingerprint) {
  const std::string salt = "somesalt";
  auto k = derive_key(vorn_codec::as_bytes("password"), vorn_codec::as_bytes(salt));
  ASSERT_TRUE(k);
  EXPECT_EQ(k->size(), 32u);
  // A 7-byte salt is refused above and the 8 bytes of "somesalt" are accepted here, so 8 bytes is
  // the shortest salt taken.
  EXPECT_EQ(derive_key(vorn_codec::as_bytes("password"), vorn_codec::as_bytes("short")).error().to_string(),
            "key derivation error: salt is too short");

  const std::vector<std::uint8_t> key(32, 7);
  // The fingerprint is 64 lowercase hex digits (a 32-byte digest); it is the same on every call
  // and changes when only the last byte changes.
  const std::string h = hash_private_key(key);
  EXPECT_EQ(h.size(), 64u);
  EXPECT_EQ(h, hash_private_key(key));
  EXPECT_TRUE(std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  auto other = key;
  other[31] = 8;
  EXPECT_NE(hash_private_key(other), h);
  // A fixed expected digest for a three-byte input ties the fingerprint to one specific hash
  // function, not just to its shape.
  EXPECT_EQ(hash_private_key(vorn_codec::as_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sealing, OpensAndIsOpenedByNodePeer) {
  // A UTF-8 letter and quotes in the phrase, plus a non-ASCII password, make the node side match
  // both the escaping and the password bytes.
  const WalletSecrets secrets = sample_secrets("caf\xc3\xa9 \"quoted\" phrase");
  auto ours = encrypt_secrets(kId, secrets, "p\xc3\xa4ssword");
  ASSERT_TRUE(ours);
  // The node script seals this plaintext; the key item 250 checks a byte above 127.
  const std::string plaintext = "{\"seed_phrase\":\"abandon about\",\"private_key\":[1,2,3,250]}";

  // The salt, nonce and blob reach the script as hex strings inside the JSON input.
  vorn_json::Value open_item = vorn_json::Value::object();
  open_item.set("password", "p\xc3\xa4ssword")
      .set("salt", vorn_codec::hex_encode(ours->salt))
      .set("nonce", vorn_codec::hex_encode(ours->nonce))
      .set("blob", vorn_codec::hex_encode(ours->encrypted_blob));
  vorn_json::Value seal_item = vorn_json::Value::object();
  seal_item.set("password", "node pw").set("plaintext", plaintext);
  vorn_json::Value in = vorn_json::Value::object();
  in.set("open", vorn_json::Value::array({open_item})).set("seal", vorn_json::Value::array({seal_item}));

  // The script gets one JSON object with an "open" list and a "seal" list; its "opened" and
  // "sealed" replies are read at index 0.
  auto out = node_peer::run_peer("wallet_seal.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);
  const auto* opened = out->find("opened");
  ASSERT_TRUE(opened && opened->items().size() == 1 && opened->items()[0].is_string());
  // What the node script decrypts must equal our writer's output byte for byte, not just hold the
  // same values.
  EXPECT_EQ(opened->items()[0].as_string(), wallet_secrets_json(secrets).view());

  const auto& s = out->find("sealed")->items().at(0);
  EncryptedWallet theirs;
  theirs.wallet_id = kId;
  theirs.salt = *vorn_codec::hex_decode(s.find("salt")->as_string());
  theirs.nonce = *vorn_codec::hex_decode(s.find("nonce")->as_string());
  theirs.encrypted_blob = *vorn_codec::hex_decode(s.find("blob")->as_string());
  // Our side opens what node sealed, so the format works in both directions.
  auto back = decrypt_secrets(theirs, "node pw");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seed_phrase.view(), "abandon about");
  EXPECT_EQ(back->private_key, (SecretBytes{1, 2, 3, 250}));
  // Only the case of one letter differs, and that alone makes the open fail.
  EXPECT_EQ(decrypt_secrets(theirs, "node pW").error(), WalletError::decryption());
}

TEST(Sealing, TemporariesAreWipedBeforeRelease) {
  // The observer is a capture-less lambda, so it reaches this test's vector through a static
  // pointer.
  static std::vector<bool>* zeroes = nullptr;
  std::vector<bool> seen;
  zeroes = &seen;
  // The observer is called with each buffer's address and size before the buffer is released, and
  // records whether every byte is already zero.
  detail::set_release_observer([](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    zeroes->push_back(std::all_of(b, b + n, [](std::uint8_t x) { return x == 0; }));
  });
  {
    auto sealed = encrypt_secrets(kId, sample_secrets(), "pw");
    ASSERT_TRUE(sealed);
    auto opened = decrypt_secrets(*sealed, "pw");
    ASSERT_TRUE(opened);
  }
  // The observer is unset before `seen` is destroyed; otherwise later releases would write through
  // a dangling pointer.
  detail::set_release_observer(nullptr);
  // Key (twice), plaintext (twice), the opened secrets' two buffers at least.
  EXPECT_GE(seen.size(), 6u);
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool z) { return z; }));
}
