/*
 * Tests how the wallet turns seed phrases and raw keys into Solana keys. BIP39 is checked through
 * the word list, entropy-to-phrase and seed vectors, phrase errors and text normalisation; SLIP-10
 * through fixed vectors. The derivation schemes are checked against a Node peer script and against
 * each other. Private-key import, the slk token form and the zeroing of secret buffers are covered
 * as well. That last check goes through a release-observer hook and the file-wide g_releases
 * pointer, which is set only during that test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <vector>

#include "codec/bytes.hpp"
#include "json/write.hpp"
#include "wallet/bip39.hpp"
#include "wallet/keys.hpp"
#include "wallet/slip10.hpp"
#include "wallet/solana_tx.hpp"
#include "node_peer.hpp"
#include "test_paths.hpp"

using namespace vorn_wallet;

namespace {

// Fixed phrases used as inputs: the tests below show kAbandon12 comes from all-zero 16-byte
// entropy, kLegal12 from 7f bytes, and kZoo24 from 32 ff bytes.
constexpr const char* kAbandon12 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr const char* kLegal12 = "legal winner thank year wave sausage worth useful legal winner thank yellow";
constexpr const char* kZoo24 =
    "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote";

// Dereferences the decode result unchecked, so it is only called with well-formed hex literals.
vorn_codec::Bytes unhex(std::string_view h) { return *vorn_codec::hex_decode(h); }

// Imports with Bip44 at account 0 and reduces the outcome to "ok" or the error text, so the table
// below can compare plain strings.
std::string phrase_error(std::string_view phrase) {
  auto r = import_from_seed_phrase(Network::Solana, phrase, DerivationType::Bip44, 0);
  return r ? std::string("ok") : r.error().to_string();
}

// Every block a wiping allocator hands back, and whether it was all zero.
struct Release {
  const void* p;
  bool zero;
};
// Null outside the wiping test, so releases during other tests are ignored by record_release.
std::vector<Release>* g_releases = nullptr;
void record_release(const void* p, std::size_t n) {
  if (g_releases == nullptr) return;
  const auto* b = static_cast<const std::uint8_t*>(p);
  // Scans all n bytes; a zero-length block counts as zeroed.
  g_releases->push_back({p, std::all_of(b, b + n, [](std::uint8_t x) { return x == 0; })});
}

}  // namespace

// Checks both ends and sorting, then compares word by word against the list file in the source
// tree; ASSERT_LT stops the loop if the file has more than the list, and the final count pins it
// at 2048.
TEST(Bip39, WordListIsTheStandardEnglishList) {
  auto words = bip39_english_words();
  EXPECT_EQ(words[0], "abandon");
  EXPECT_EQ(words[2047], "zoo");
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  std::ifstream file(VORN_SOURCE_DIR "/libs/wallet/bip39_english.txt");
  std::string line;
  std::size_t i = 0;
  while (std::getline(file, line)) {
    ASSERT_LT(i, words.size());
    EXPECT_EQ(words[i++], line);
  }
  EXPECT_EQ(i, 2048u);
}

// 16 bytes of entropy give 12 words and 32 bytes give 24. Four bytes, 32 bits, is refused with the
// bit count in the message. The seed is then derived with and without a passphrase.
TEST(Bip39, EntropyToPhraseAndSeedVectors) {
  auto m = mnemonic_from_entropy(unhex("00000000000000000000000000000000"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->phrase.view(), kAbandon12);
  m = mnemonic_from_entropy(unhex("7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->phrase.view(), kLegal12);
  m = mnemonic_from_entropy(unhex(std::string(64, 'f')));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->phrase.view(), kZoo24);
  EXPECT_EQ(mnemonic_from_entropy(unhex("00112233")).error(),
            "entropy was not between 128-256 bits or not a multiple of 32 bits: 32 bits");

  auto parsed = parse_mnemonic(kAbandon12);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(vorn_codec::hex_encode(mnemonic_to_seed(*parsed, "TREZOR")),
            "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04");
  EXPECT_EQ(vorn_codec::hex_encode(mnemonic_to_seed(*parsed)),
            "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");
}

// Word indexes in the messages count from zero. "Abandon" at index 2 is unknown because matching
// is case-sensitive. Twelve "abandon" are all known words but fail the checksum, and the 0xff byte
// is no word at index 11. Two unknown words still report the count of 2, because the count is
// checked first.
TEST(Bip39, PhraseErrors) {
  struct Case { std::string phrase; std::string want; };
  const std::string eleven = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  const Case cases[] = {
      {eleven, "invalid seed phrase: mnemonic has an invalid word count: 11. Word count must be 12, 15, 18, 21, or 24"},
      {"", "invalid seed phrase: mnemonic has an invalid word count: 0. Word count must be 12, 15, 18, 21, or 24"},
      {std::string(kAbandon12) + " abandon", "invalid seed phrase: mnemonic has an invalid word count: 13. Word count must be 12, 15, 18, 21, or 24"},
      {"xyzzy abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       "invalid seed phrase: mnemonic contains an unknown word (word 0)"},
      {"abandon abandon Abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       "invalid seed phrase: mnemonic contains an unknown word (word 2)"},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
       "invalid seed phrase: the mnemonic has an invalid checksum"},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon \xff",
       "invalid seed phrase: mnemonic contains an unknown word (word 11)"},
      // Word count is checked before the words.
      {"xyzzy xyzzy", "invalid seed phrase: mnemonic has an invalid word count: 2. Word count must be 12, 15, 18, 21, or 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(phrase_error(c.phrase), c.want) << c.phrase;
}

// Extra spaces, tabs and newlines at the ends and between words are collapsed; NFKD maps
// full-width letters and the no-break space to plain ones. Both forms give the plain phrase's
// address and store the canonical phrase.
TEST(Bip39, WhiteSpaceAndCompatibilityForms) {
  auto plain = import_from_seed_phrase(Network::Solana, kAbandon12, DerivationType::Bip44, 0);
  ASSERT_TRUE(plain);
  const std::string messy =
      "\n abandon  abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon about\t";
  // Full-width letters and a no-break space become plain ones under NFKD.
  const std::string wide =
      "\xef\xbd\x81\xef\xbd\x82\xef\xbd\x81\xef\xbd\x8e\xef\xbd\x84\xef\xbd\x8f\xef\xbd\x8e\xc2\xa0"
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  for (const auto& p : {messy, wide}) {
    auto w = import_from_seed_phrase(Network::Solana, p, DerivationType::Bip44, 0);
    ASSERT_TRUE(w) << w.error().to_string();
    EXPECT_EQ(w->address, plain->address);
    EXPECT_EQ(w->mnemonic.view(), kAbandon12);
  }
}

// For the first seed, both key and chain code are checked at each depth. For the second seed only
// keys are checked, up to index 2147483647, the largest value below the top bit.
TEST(Slip10, PublishedEd25519Vectors) {
  struct Case { std::vector<std::uint32_t> path; const char* key; const char* chain; };
  const Case v1[] = {
      {{}, "2b4be7f19ee27bbf30c667b642d5f4aa69fd169872f8fc3059c08ebae2eb19e7",
       "90046a93de5380a72b5e45010748567d5ea02bbf6522f979e05c0d8d8ca9fffb"},
      {{0}, "68e0fe46dfb67e368c75379acec591dad19df3cde26e63b93a8e704f1dade7a3",
       "8b59aa11380b624e81507a27fedda59fea6d0b779a778918a2fd3590e16e9c69"},
      {{0, 1}, "b1d0bad404bf35da785a64ca1ac54b2617211d2777696fbffaf208f746ae84f2",
       "a320425f77d1b5c2505a6b1b27382b37368ee640e3557c315416801243552f14"},
      {{0, 1, 2}, "92a5b23c0b8a99e37d07df3fb9966917f5d06e02ddbd909c7e184371463e9fc9",
       "2e69929e00b5ab250f49c3fb1c12f252de4fed2c1db88387094a0f8c4c9ccd6c"},
      {{0, 1, 2, 2}, "30d1dc7e5fc04c31219ab25a27ae00b50f6fd66622f6e9c913253d6511d1e662",
       "8f6d87f93d750e0efccda017d662a1b31a266e4a6f5993b15f5c1f07f74dd5cc"},
      {{0, 1, 2, 2, 1000000000}, "8f92ab095c55ac720a4dcfab90a4a316582f48fb76db6a18c98118bc5adda192",
       "68789923a0cac2cd5a29172a475fe9e0fb14cd6adb5ad98a3fa70333e7afa230"},
  };
  const auto seed1 = unhex("000102030405060708090a0b0c0d0e0f");
  for (const auto& c : v1) {
    auto k = slip10_derive(seed1, c.path);
    EXPECT_EQ(vorn_codec::hex_encode(k.key), c.key);
    EXPECT_EQ(vorn_codec::hex_encode(k.chain_code), c.chain);
  }
  // Public key of the last level (without the 0x00 prefix of the published form).
  auto kp = Keypair::from_secret(unhex("8f92ab095c55ac720a4dcfab90a4a316582f48fb76db6a18c98118bc5adda192"));
  ASSERT_TRUE(kp);
  EXPECT_EQ(vorn_codec::hex_encode(kp->pubkey().bytes), "3c24da049451555d51a7014a37337aa4e12d41e485abccfa46b47dfb2af54b7a");

  const auto seed2 = unhex(
      "fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a5754514e4b484542");
  EXPECT_EQ(vorn_codec::hex_encode(slip10_derive(seed2, std::vector<std::uint32_t>{}).key),
            "171cb88b1b3c1db25add599712e36245d75bc65a1a5c9e18d76f9f2b1eab4012");
  EXPECT_EQ(vorn_codec::hex_encode(slip10_derive(seed2, std::vector<std::uint32_t>{0}).key),
            "1559eb2bbec5790b0c65d8693e4d0875b1747f4970ae8b650486ed7470845635");
  EXPECT_EQ(vorn_codec::hex_encode(slip10_derive(seed2, std::vector<std::uint32_t>{0, 2147483647}).key),
            "ea4f5bfe8694d8bb74b7b59404632fd5968b774ed545e810de9c32a4fb4192f4");
}

// Sends the phrases and accounts as JSON to wallet_derive.js, which answers one object per phrase:
// seed_hex, a cli address, and per-scheme address arrays indexed like `accounts`. Both "bip44" and
// "bip44_micro" are checked against Bip44, so the peer's two outputs must agree with it. SolanaCli
// is checked at account 0 only, since it refuses other accounts.
TEST(Derivation, MatchesPeersForAllSchemes) {
  auto g12 = generate_wallet(Network::Solana, false, DerivationType::Bip44, 0);
  auto g24 = generate_wallet(Network::Solana, true, DerivationType::Bip44, 0);
  ASSERT_TRUE(g12 && g24);
  const std::vector<std::string> phrases = {kAbandon12, kZoo24, std::string(g12->mnemonic.view()),
                                            std::string(g24->mnemonic.view())};
  const std::vector<std::uint32_t> accounts = {0, 1, 7};

  vorn_json::Value in = vorn_json::Value::object();
  vorn_json::Value ps = vorn_json::Value::array(), as = vorn_json::Value::array();
  for (const auto& p : phrases) ps.push(p);
  for (auto a : accounts) as.push(a);
  in.set("phrases", std::move(ps)).set("accounts", std::move(as));
  auto out = node_peer::run_peer("wallet_derive.js", vorn_json::to_compact(in));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->items().size(), phrases.size());

  for (std::size_t i = 0; i < phrases.size(); ++i) {
    const auto& peer = out->items()[i];
    auto m = parse_mnemonic(phrases[i]);
    ASSERT_TRUE(m);
    EXPECT_EQ(vorn_codec::hex_encode(mnemonic_to_seed(*m)), peer.find("seed_hex")->as_string());
    auto cli = import_from_seed_phrase(Network::Solana, phrases[i], DerivationType::SolanaCli, 0);
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->address, peer.find("cli")->as_string());
    for (std::size_t j = 0; j < accounts.size(); ++j) {
      const std::pair<DerivationType, const char*> schemes[] = {{DerivationType::Bip44, "bip44"},
                                                                {DerivationType::Bip44, "bip44_micro"},
                                                                {DerivationType::SolanaLegacy, "legacy"},
                                                                {DerivationType::LedgerLive, "ledger"}};
      for (auto [scheme, key] : schemes) {
        auto w = import_from_seed_phrase(Network::Solana, phrases[i], scheme, accounts[j]);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->address, peer.find(key)->items()[j].as_string()) << key << " account " << accounts[j];
      }
    }
  }
}

// One phrase gives four distinct addresses under the four schemes. A generated wallet reimported
// with the same scheme and account 3 gives the same address and key; the words are counted as
// spaces plus one.
TEST(Derivation, SchemesDifferAndReimport) {
  std::set<std::string> seen;
  for (auto d : {DerivationType::Bip44, DerivationType::SolanaCli, DerivationType::SolanaLegacy,
                 DerivationType::LedgerLive}) {
    auto w = import_from_seed_phrase(Network::Solana, kLegal12, d, 0);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->private_key.size(), 32u);
    seen.insert(w->address);
  }
  EXPECT_EQ(seen.size(), 4u);

  for (bool twenty_four : {false, true}) {
    auto g = generate_wallet(Network::Solana, twenty_four, DerivationType::LedgerLive, 3);
    ASSERT_TRUE(g);
    const auto words = std::count(g->mnemonic.view().begin(), g->mnemonic.view().end(), ' ') + 1;
    EXPECT_EQ(words, twenty_four ? 24 : 12);
    auto again = import_from_seed_phrase(Network::Solana, g->mnemonic.view(), DerivationType::LedgerLive, 3);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->address, g->address);
    EXPECT_TRUE(std::equal(again->private_key.begin(), again->private_key.end(), g->private_key.begin()));
  }
}

// Deriving from the mnemonic and from a precomputed seed must agree on success and failure alike;
// for example, SolanaCli at account 5 fails in both.
TEST(Derivation, SharedSeedGivesTheSameKeys) {
  auto m = parse_mnemonic(kZoo24);
  ASSERT_TRUE(m);
  const SecretBytes seed = mnemonic_to_seed(*m);
  for (auto d : {DerivationType::Bip44, DerivationType::SolanaCli, DerivationType::SolanaLegacy,
                 DerivationType::LedgerLive}) {
    for (std::uint32_t account : {0u, 5u}) {
      auto a = derive_solana_keys(*m, d, account);
      auto b = derive_from_seed(seed, *m, d, account);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (a) {
        EXPECT_EQ(a->address, b->address);
        EXPECT_EQ(a->mnemonic, b->mnemonic);
      } else {
        EXPECT_EQ(a.error(), b.error());
      }
    }
  }
}

// The one-word phrase with Bitcoin reports the bad phrase, not the network. LedgerLive prints even
// the largest uint32 account in full, and SolanaCli has no path, only the raw-seed marker.
TEST(Derivation, Errors) {
  EXPECT_EQ(import_from_seed_phrase(Network::Solana, kAbandon12, DerivationType::SolanaCli, 1).error().to_string(),
            "key derivation error: Solana CLI derivation does not support account index");
  EXPECT_EQ(import_from_seed_phrase(Network::Ethereum, kAbandon12, DerivationType::Bip44, 0).error().to_string(),
            "unsupported network: ethereum");
  // The phrase is checked before the network.
  EXPECT_EQ(import_from_seed_phrase(Network::Bitcoin, "abandon", DerivationType::Bip44, 0).error().kind,
            WalletError::Kind::InvalidSeedPhrase);
  EXPECT_EQ(generate_wallet(Network::Bitcoin, false, DerivationType::Bip44, 0).error().to_string(),
            "unsupported network: bitcoin");

  EXPECT_EQ(path_string_with_account(DerivationType::Bip44, 0), "m/44'/501'/0'/0'");
  EXPECT_EQ(path_string_with_account(DerivationType::SolanaLegacy, 12), "m/44'/501'/12'");
  EXPECT_EQ(path_string_with_account(DerivationType::LedgerLive, 4294967295u), "m/44'/501'/4294967295'/0'/0'");
  EXPECT_EQ(path_string_with_account(DerivationType::SolanaCli, 9), "(raw seed)");
}

// Names must match exactly: case, a trailing space or a prefix all fail.
TEST(Derivation, NamesReadBackExactly) {
  for (auto d : {DerivationType::Bip44, DerivationType::SolanaCli, DerivationType::SolanaLegacy,
                 DerivationType::LedgerLive}) {
    EXPECT_EQ(derivation_type_from_name(derivation_type_name(d)), d);
  }
  for (std::string_view bad : {"", "bip44", "Bip44 ", "Bip", "Ledger"}) {
    EXPECT_FALSE(derivation_type_from_name(bad)) << bad;
  }
}

// A 32-byte secret and a 64-byte key starting with it give the same address, and only the first 32
// bytes are kept. Thirty-three bytes are refused as a bad key on Solana, but Bitcoin reports the
// unsupported network first. seed_to_keypair_bytes turns 32 bytes into 64: the secret followed by
// the public key, whose base58 form is the address. It refuses 64 bytes.
TEST(PrivateKeyImport, FormsAndErrors) {
  std::vector<std::uint8_t> key(64);
  random_bytes(key);
  auto w32 = import_from_private_key(Network::Solana, std::span(key).first(32));
  auto w64 = import_from_private_key(Network::Solana, key);
  ASSERT_TRUE(w32 && w64);
  EXPECT_EQ(w32->address, w64->address);
  EXPECT_TRUE(w64->mnemonic.empty());
  EXPECT_EQ(vorn_codec::hex_encode(w64->private_key), vorn_codec::hex_encode(std::span(key).first(32)));

  std::vector<std::uint8_t> k33(33, 1);
  EXPECT_EQ(import_from_private_key(Network::Solana, k33).error(), WalletError::invalid_private_key());
  EXPECT_EQ(import_from_private_key(Network::Bitcoin, k33).error(), WalletError::unsupported_network("bitcoin"));

  auto pair = seed_to_keypair_bytes(w32->private_key);
  ASSERT_TRUE(pair);
  ASSERT_EQ(pair->size(), 64u);
  EXPECT_TRUE(std::equal(pair->begin(), pair->begin() + 32, key.begin()));
  EXPECT_EQ(vorn_codec::base58_encode(std::span(*pair).subspan(32)), w32->address);
  EXPECT_EQ(seed_to_keypair_bytes(key).error(), WalletError::invalid_private_key());
}

// 37 = 4 for "slk_" + 33, the most base58 characters 24 bytes can need; the two tokens differ.
TEST(SlkToken, Form) {
  const std::string a = generate_slk_token(), b = generate_slk_token();
  EXPECT_NE(a, b);
  for (const auto& t : {a, b}) {
    ASSERT_EQ(t.rfind("slk_", 0), 0u);
    EXPECT_LE(t.size(), 37u);
    auto raw = vorn_codec::base58_decode(t.substr(4));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 24u);
  }
}

// The wallet is generated and destroyed inside the inner scope while the observer records every
// release. The observer is unhooked before the checks, so their own allocations are not recorded.
// Every block must come back zeroed, including the phrase's and key's own buffers.
TEST(SecretWiping, GeneratedWalletBuffersAreZeroedBeforeRelease) {
  std::vector<Release> releases;
  g_releases = &releases;
  detail::set_release_observer(record_release);
  const void* phrase_block = nullptr;
  const void* key_block = nullptr;
  {
    auto g = generate_wallet(Network::Solana, true, DerivationType::Bip44, 0);
    ASSERT_TRUE(g);
    phrase_block = g->mnemonic.data();
    key_block = g->private_key.data();
  }
  detail::set_release_observer(nullptr);
  g_releases = nullptr;
  // Seeds, chain codes, intermediate keys and the wallet's own buffers all went
  // back zeroed, the wallet's phrase and key among them.
  ASSERT_GT(releases.size(), 5u);
  for (const auto& r : releases) EXPECT_TRUE(r.zero);
  auto released = [&](const void* p) {
    return std::any_of(releases.begin(), releases.end(), [&](const Release& r) { return r.p == p; });
  };
  EXPECT_TRUE(released(phrase_block));
  EXPECT_TRUE(released(key_block));
}

// Six characters fit inside the object, so moving it leaves those bytes behind in `a`; they must
// be zeroed by the move. A move-assignment then replaces "other", and wipe leaves the string
// empty.
TEST(SecretWiping, ShortTextsAreWipedOnMove) {
  SecretString a("secret");  // short enough to live inside the object
  const char* inside = a.data();
  SecretString b(std::move(a));
  EXPECT_EQ(b.view(), "secret");
  EXPECT_TRUE(std::all_of(inside, inside + 6, [](char c) { return c == 0; }));
  SecretString c("other");
  const char* c_inside = c.data();
  c = std::move(b);
  EXPECT_EQ(c.view(), "secret");
  (void)c_inside;
  c.wipe();
  EXPECT_TRUE(c.empty());
}
