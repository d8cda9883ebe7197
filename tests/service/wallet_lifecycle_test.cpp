// Wallet lifecycle operations against a real database.
#include <gtest/gtest.h>

#include "codec/bytes.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

using vorn_wallet::DerivationType;
using vorn_wallet::Network;
using vorn_wallet::ProtectionLevel;
using vorn_wallet::SecretString;

// Helpers assume success: the EXPECTs report a failure, and the value is then used as is.
class WalletLifecycleTest : public test::ServiceFixture {
 protected:
  vorn_wallet::Wallet create(const std::string& name, const std::string& password = "") {
    auto w = run(ops().create_wallet(name, SecretString(password), Network::Solana));
    EXPECT_TRUE(w.has_value()) << (w ? std::string() : w.error().to_string());
    return *w;
  }
  // Returns the optional inside the result. An empty value means that no wallet answers to query.
  std::optional<vorn_wallet::Wallet> find(const std::string& query) {
    auto r = run(ops().find_wallet(query));
    EXPECT_TRUE(r.has_value());
    return *r;
  }
};

// A new wallet starts with zero balance, a 300s unlock timeout, no auto refresh and no pin. It is
// cleartext unless given a password.
TEST_F(WalletLifecycleTest, NewWalletHasItsDefaultsAndIsNotUnlocked) {
  auto w = create("main");
  EXPECT_EQ(w.name, "main");
  EXPECT_EQ(w.balance, 0u);
  EXPECT_EQ(w.unlock_timeout_secs, 300u);
  EXPECT_EQ(w.auto_refresh_secs, 0u);
  EXPECT_FALSE(w.pinned);
  EXPECT_EQ(w.protection_level, ProtectionLevel::Cleartext);
  // The stored key hash is 64 characters long.
  EXPECT_EQ(w.private_key_hash.size(), 64u);
  // Creating a wallet does not unlock it.
  EXPECT_FALSE(cstate().is_wallet_unlocked(w.id));
  auto listed = run(ops().list_wallets());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front(), w);

  EXPECT_EQ(create("guarded", "pw").protection_level, ProtectionLevel::Password);
}

// A cleartext wallet unlocks only with the empty password. A wrong password leaves it locked.
TEST_F(WalletLifecycleTest, EmptyPasswordUnlocksACleartextWalletAndOthersDoNot) {
  auto w = create("main");
  auto wrong = run(ops().unlock_wallet(w.id, SecretString("x")));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error(), "Wrong password");
  EXPECT_FALSE(cstate().is_wallet_unlocked(w.id));
  ASSERT_TRUE(run(ops().unlock_wallet(w.id, SecretString(""))).has_value());
  EXPECT_TRUE(cstate().is_wallet_unlocked(w.id));
  auto secrets = cstate().get_wallet_secrets(w.id);
  ASSERT_TRUE(secrets.has_value());
  // The generated wallet keeps a 32-byte private key and a non-empty seed phrase.
  EXPECT_EQ(secrets->private_key.size(), 32u);
  EXPECT_EQ(secrets->seed_phrase.view().empty(), false);
}

// With a zero default timeout the unlock call succeeds, yet the cache never counts the entry, so
// neither the unlocked state nor the secrets are available.
TEST_F(WalletLifecycleTest, UnlockWithAZeroDefaultTimeoutStoresButNeverCounts) {
  vorn_config::Config config;
  config.wallet.default_unlock_timeout_secs = 0;
  open(config);
  auto w = create("main");
  ASSERT_TRUE(run(ops().unlock_wallet(w.id, SecretString(""))).has_value());
  EXPECT_FALSE(cstate().is_wallet_unlocked(w.id));
  EXPECT_FALSE(cstate().get_wallet_secrets(w.id).has_value());
}

// Two wallets named twin make the name refer to neither. Each is still found by its id or an id
// prefix, and lookups are case-sensitive.
TEST_F(WalletLifecycleTest, FindWalletByNameOrIdPrefixAndANameTwoWalletsCarryNamesNeither) {
  auto older = create("twin");
  auto newer = create("twin");
  auto twin = run(ops().find_wallet("twin"));
  ASSERT_FALSE(twin.has_value());
  EXPECT_EQ(twin.error(), "Wallet name is ambiguous: 'twin' is the name of 2 wallets; name the wallet by its id instead");
  std::vector<vorn_wallet::Wallet> both = *run(ops().list_wallets());
  // pick_wallet applies the same rule to a list that is already loaded.
  EXPECT_FALSE(pick_wallet(both, "twin").has_value());
  // Each is still named by its id.
  EXPECT_EQ(find(vorn_codec::to_string(newer.id))->id, newer.id);
  // An empty name names nothing.
  EXPECT_FALSE(find("").has_value());
  const std::string id = vorn_codec::to_string(older.id);
  // Four characters of the id are enough to find the wallet.
  auto by_short = find(id.substr(0, 4));
  ASSERT_TRUE(by_short.has_value());
  EXPECT_EQ(vorn_codec::to_string(by_short->id).substr(0, 4), id.substr(0, 4));
  EXPECT_EQ(find(id)->id, older.id);
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Upper-casing changes nothing if the id has no letters, so the comparison would prove nothing
  // in that case.
  if (upper != id) {
    EXPECT_FALSE(find(upper).has_value());
  }
  EXPECT_FALSE(find("no such wallet").has_value());
}

// One- and three-character prefixes find nothing, while four characters do.
TEST_F(WalletLifecycleTest, AnIdPrefixNamesAWalletOnlyWhenItIsTheShortIdOrLongerAndFitsOne) {
  auto older = create("x");
  auto newer = create("y");
  const std::string id = vorn_codec::to_string(newer.id);
  EXPECT_FALSE(find(id.substr(0, 1)).has_value());
  EXPECT_FALSE(find(id.substr(0, 3)).has_value());
  EXPECT_EQ(find(id.substr(0, 4))->id, newer.id);
  // A full name comes before an id prefix.
  ASSERT_TRUE(run(ops().rename_wallet(older.id, id.substr(0, 4))).has_value());
  EXPECT_EQ(find(id.substr(0, 4))->id, older.id);
  // Five characters are no wallet's name, so they resolve as an id prefix to the newer wallet.
  EXPECT_EQ(find(id.substr(0, 5))->id, newer.id);
}

// Each import or create below fails, and the final listing shows that no wallet was stored.
TEST_F(WalletLifecycleTest, ImportFailuresStoreNothing) {
  auto bitcoin = run(ops().create_wallet("b", SecretString(""), Network::Bitcoin));
  ASSERT_FALSE(bitcoin.has_value());
  EXPECT_EQ(bitcoin.error().to_string().rfind("Failed to generate wallet: unsupported network", 0), 0u) << bitcoin.error();

  // The trailing space at byte 3 is not a base58 character.
  auto spaced = run(ops().import_wallet_from_private_key("k", SecretString("abc "), SecretString(""),
                                                            Network::Solana));
  ASSERT_FALSE(spaced.has_value());
  EXPECT_EQ(spaced.error(), "Invalid base58 private key: provided string contained invalid character ' ' at byte 3");

  // A two-byte UTF-8 character starts at byte 2, and the error reports that byte offset.
  auto accented = run(ops().import_wallet_from_private_key("k", SecretString("ab\xC3\xA9"), SecretString(""),
                                                              Network::Solana));
  EXPECT_EQ(accented.error(), "Invalid base58 private key: provided string contained non-ascii character starting at byte 2");
  // '0' is outside the base58 alphabet, and the error names the first bad character found.
  auto zero = run(ops().import_wallet_from_private_key("k", SecretString("0OIl"), SecretString(""), Network::Solana));
  EXPECT_EQ(zero.error(), "Invalid base58 private key: provided string contained invalid character '0' at byte 0");
  // "abc" is valid base58 but not a usable private key, so it fails at import rather than at
  // decoding.
  auto short_key = run(ops().import_wallet_from_private_key("k", SecretString("abc"), SecretString(""), Network::Solana));
  EXPECT_EQ(short_key.error(), "Failed to import: invalid private key");

  auto phrase = run(ops().import_wallet("p", SecretString("not a phrase"), SecretString(""), Network::Solana,
                                       DerivationType::Bip44, 0));
  ASSERT_FALSE(phrase.has_value());
  EXPECT_EQ(phrase.error().to_string().rfind("Failed to import: ", 0), 0u) << phrase.error();

  EXPECT_TRUE(run(ops().list_wallets())->empty());
}

// Each derivation scheme and account index stores the same address that direct derivation gives.
// SolanaCli accepts only account 0.
TEST_F(WalletLifecycleTest, SeedImportStoresTheAccountAskedFor) {
  const std::string phrase =
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
  struct Case {
    DerivationType scheme;
    std::uint32_t account;
  };
  // n gives each import a distinct name.
  int n = 0;
  for (const Case c : {Case{DerivationType::Bip44, 0}, Case{DerivationType::SolanaLegacy, 4},
                       Case{DerivationType::LedgerLive, 2}, Case{DerivationType::SolanaCli, 0}}) {
    auto expected = vorn_wallet::import_from_seed_phrase(Network::Solana, phrase, c.scheme, c.account);
    ASSERT_TRUE(expected);
    auto stored = run(ops().import_wallet("w" + std::to_string(n++), SecretString(phrase), SecretString(""),
                                          Network::Solana, c.scheme, c.account));
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(stored->public_address, expected->address);
    auto found = run(ops().wallet_by_id(stored->id));
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->public_address, expected->address);
  }
  auto cli = run(ops().import_wallet("cli", SecretString(phrase), SecretString(""), Network::Solana,
                                     DerivationType::SolanaCli, 3));
  ASSERT_FALSE(cli.has_value());
  EXPECT_EQ(cli.error().to_string(),
            "Failed to import: key derivation error: Solana CLI derivation does not support account index");
}

TEST_F(WalletLifecycleTest, ImportsKeepTheSameAddress) {
  auto w = create("main", "pw");
  auto exported = run(ops().export_wallet_seed(w.id, SecretString("pw")));
  ASSERT_TRUE(exported.has_value()) << exported.error();
  // The export holds the 32-byte private key and the seed phrase of the created wallet.
  EXPECT_EQ(exported->private_key.size(), 32u);
  // One wallet per address: each import follows a delete.
  ASSERT_TRUE(run(ops().delete_wallet(w.id)));

  auto from_seed = run(ops().import_wallet("again", SecretString(exported->seed_phrase.view()), SecretString(""),
                                           Network::Solana, DerivationType::Bip44, 0));
  ASSERT_TRUE(from_seed.has_value()) << from_seed.error();
  EXPECT_EQ(from_seed->public_address, w.public_address);
  ASSERT_TRUE(run(ops().delete_wallet(from_seed->id)));

  // The exported key in base58 is the input format for a private-key import.
  std::string key58 = vorn_codec::base58_encode(exported->private_key);
  auto from_key = run(ops().import_wallet_from_private_key("key", SecretString(key58), SecretString("new"),
                                                              Network::Solana));
  ASSERT_TRUE(from_key.has_value()) << from_key.error();
  EXPECT_EQ(from_key->public_address, w.public_address);
  EXPECT_EQ(from_key->private_key_hash, w.private_key_hash);
  auto key_export = run(ops().export_wallet_seed(from_key->id, SecretString("new")));
  ASSERT_TRUE(key_export.has_value());
  // A wallet imported from a private key has no seed phrase to export.
  EXPECT_TRUE(key_export->seed_phrase.empty());
}

// Protection levels are given in lowercase. The old secret must decrypt before anything is
// resealed, and resealing replaces which secret unlocks the wallet.
TEST_F(WalletLifecycleTest, ChangingProtectionReseals) {
  auto w = create("main", "old");
  auto bad_level = run(ops().change_wallet_protection(w.id, "Password", SecretString("old"), SecretString("new"),
                                                         std::nullopt));
  EXPECT_EQ(bad_level.error(), "Invalid protection level: Password");
  auto wrong = run(ops().change_wallet_protection(w.id, "password", SecretString("nope"), SecretString("new"),
                                                     std::nullopt));
  EXPECT_EQ(wrong.error(), "Decrypt: decryption error: wrong password or corrupted data");
  auto missing = run(ops().change_wallet_protection(vorn_codec::uuid_v4(), "password", SecretString("old"),
                                                       SecretString("new"), std::nullopt));
  // A random id has no stored secrets.
  EXPECT_EQ(missing.error(), "Wallet secrets not found");

  ASSERT_TRUE(run(ops().change_wallet_protection(w.id, "keyfile", SecretString("old"), SecretString("filetext"),
                                                    std::string("/keys/k")))
                  .has_value());
  // After resealing to the key file text, the old password no longer unlocks the wallet.
  EXPECT_EQ(run(ops().unlock_wallet(w.id, SecretString("old"))).error(), "Wrong password");
  EXPECT_TRUE(run(ops().unlock_wallet(w.id, SecretString("filetext"))).has_value());
  auto stored = find(vorn_codec::to_string(w.id));
  EXPECT_EQ(stored->protection_level, ProtectionLevel::KeyFile);
  EXPECT_EQ(stored->key_file_path, std::optional<std::string>("/keys/k"));
}

TEST_F(WalletLifecycleTest, SettingsRenameAndDelete) {
  auto w = create("main");
  ASSERT_TRUE(run(ops().update_wallet_settings(w.id, std::string("testnet"), std::string("http://x"), 30)));
  auto s = find("main");
  EXPECT_EQ(s->custom_cluster, std::optional<std::string>("testnet"));
  EXPECT_EQ(s->auto_refresh_secs, 30u);
  // Passing nullopt for every setting clears the cluster and RPC URL and sets auto refresh back to
  // 0.
  ASSERT_TRUE(run(ops().update_wallet_settings(w.id, std::nullopt, std::nullopt, std::nullopt)));
  s = find("main");
  EXPECT_FALSE(s->custom_cluster.has_value());
  EXPECT_FALSE(s->custom_rpc_url.has_value());
  EXPECT_EQ(s->auto_refresh_secs, 0u);

  ASSERT_TRUE(run(ops().rename_wallet(w.id, "renamed")));
  EXPECT_TRUE(find("renamed").has_value());
  // The wallet is unlocked when deleted. A later unlock still reports it as not found.
  ASSERT_TRUE(run(ops().unlock_wallet(w.id, SecretString(""))));
  ASSERT_TRUE(run(ops().delete_wallet(w.id)));
  EXPECT_FALSE(find("renamed").has_value());
  EXPECT_EQ(run(ops().unlock_wallet(w.id, SecretString(""))).error(), "Wallet not found");
}

}  // namespace
}  // namespace vorn_service
