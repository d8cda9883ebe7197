/*
 * Checks the wallet value types end to end: parsing network and protection-level names, the fixed
 * error texts, balance and token-amount formatting at each network's scale, shortening of
 * addresses, ids and mints, the well-known token table, and reading wallet and token records from
 * JSON. Most tests are table-driven, and each row's input text is streamed into its failure
 * message to name the row that broke. JSON inputs go through vorn_json::from_text with a reader
 * function, so a reader failure shows up as a falsy result whose error text is printed.
 */
#include <gtest/gtest.h>

#include "json/read.hpp"
#include "wallet/wallet_error.hpp"
#include "wallet/wallet_types.hpp"

using namespace vorn_wallet;

namespace {

// Only network and balance are set; every other field stays default-constructed, which is all
// BalanceFormats changes from row to row.
Wallet wallet_with(Network n, std::uint64_t balance) {
  Wallet w;
  w.network = n;
  w.balance = balance;
  return w;
}

// The stored record with every field present, including a null custom_cluster that must read as an
// empty optional; ReadsWalletRecords reads it alone and as both elements of a two-item array.
constexpr const char* kWalletJson = R"({
  "id": "67e55044-10b1-426f-9247-bb680e5fe0c8",
  "name": "main",
  "network": "solana",
  "public_address": "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk",
  "private_key_hash": "ab",
  "created_at": "2024-05-01T10:00:00Z",
  "balance": 1500000000,
  "protection_level": "keyfile",
  "unlock_timeout_secs": 300,
  "custom_cluster": null,
  "custom_rpc_url": "http://127.0.0.1:8899",
  "auto_refresh_secs": 30,
  "key_file_path": "/tmp/k",
  "pinned": true
})";

}  // namespace

// Matching ignores letter case but not surrounding whitespace, so " sol", "sol " and the empty
// string are all rejected, and the error echoes the input verbatim after the "unknown network: "
// prefix.
TEST(WalletTypes, NetworkTextForms) {
  // An empty want means the text must be rejected.
  struct Case { const char* text; std::optional<Network> want; };
  const Case cases[] = {
      {"SOL", Network::Solana}, {"Solana", Network::Solana}, {"sOl", Network::Solana},
      {"btc", Network::Bitcoin}, {"BITCOIN", Network::Bitcoin}, {"Eth", Network::Ethereum},
      {"ethereum", Network::Ethereum}, {" sol", std::nullopt}, {"sol ", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_network(c.text);
    if (c.want) {
      EXPECT_EQ(r, *c.want) << c.text;
    } else {
      // ASSERT_FALSE returns from the test at once, so r.error() below is only reached when r
      // holds an error.
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), std::string("unknown network: ") + c.text);
    }
  }
  // The debug form is capitalised while the JSON form is lower-case, so the two are not
  // interchangeable when writing records.
  EXPECT_EQ(network_debug_text(Network::Ethereum), "Ethereum");
  EXPECT_EQ(network_json_text(Network::Bitcoin), "bitcoin");
}

// Each level has aliases in any case: "PIN" and "pass" give Password, "URL" and "File" give
// KeyFile, "none" and "Clear" give Cleartext; near misses such as "keyfiles" and "pwd" are
// rejected, so matching is whole-word, not by prefix.
TEST(WalletTypes, ProtectionLevelTextForms) {
  struct Case { const char* text; std::optional<ProtectionLevel> want; };
  const Case cases[] = {
      {"PIN", ProtectionLevel::Password}, {"pass", ProtectionLevel::Password}, {"URL", ProtectionLevel::KeyFile},
      {"File", ProtectionLevel::KeyFile}, {"none", ProtectionLevel::Cleartext}, {"Clear", ProtectionLevel::Cleartext},
      {"keyfiles", std::nullopt}, {"pwd", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_protection_level(c.text);
    if (c.want) {
      EXPECT_EQ(r, *c.want) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), std::string("unknown protection level: ") + c.text);
    }
  }
  // Unicode lower-casing: the Kelvin sign lowers to 'k'.
  EXPECT_EQ(parse_protection_level("\u212A" "eyfile"), ProtectionLevel::KeyFile);
}

// Each kind puts a fixed label before its detail; decryption and invalid_private_key take no
// argument and carry fixed text. The rpc row shows the label is added even when the detail already
// begins with "RPC error: ", so the prefix appears twice.
TEST(WalletTypes, ErrorTexts) {
  EXPECT_EQ(WalletError::encryption("x").to_string(), "encryption error: x");
  EXPECT_EQ(WalletError::decryption().to_string(), "decryption error: wrong password or corrupted data");
  EXPECT_EQ(WalletError::invalid_seed_phrase("y").to_string(), "invalid seed phrase: y");
  EXPECT_EQ(WalletError::invalid_private_key().to_string(), "invalid private key");
  EXPECT_EQ(WalletError::key_derivation("z").to_string(), "key derivation error: z");
  EXPECT_EQ(WalletError::unsupported_network("bitcoin").to_string(), "unsupported network: bitcoin");
  EXPECT_EQ(WalletError::rpc("RPC error: e").to_string(), "RPC error: RPC error: e");
  EXPECT_EQ(tx_direction_text(TxDirection::Received), "Received");
}

// The full form prints every decimal of the network's scale (9 for SOL, 18 for ETH, 8 for BTC in
// these rows); the compact form trims trailing zeros and drops the point when nothing is left; the
// grouped form adds commas every three integer digits. For example, 1'234'500'000'000 at 9
// decimals is 1234 whole plus .500000000, so compact gives "1234.5" and grouped "1,234.500000000".
TEST(WalletTypes, BalanceFormats) {
  struct Case { Network n; std::uint64_t bal; const char* full; const char* compact; const char* grouped; };
  const Case cases[] = {
      {Network::Solana, 1'500'000'000, "1.500000000 SOL", "1.5 SOL", "1.500000000 SOL"},
      {Network::Solana, 0, "0.000000000 SOL", "0 SOL", "0.000000000 SOL"},
      {Network::Solana, 2'000'000'000, "2.000000000 SOL", "2 SOL", "2.000000000 SOL"},
      {Network::Solana, 1'000'000'001, "1.000000001 SOL", "1.000000001 SOL", "1.000000001 SOL"},
      {Network::Solana, 100'000'000, "0.100000000 SOL", "0.1 SOL", "0.100000000 SOL"},
      {Network::Solana, 123'000'000'000, "123.000000000 SOL", "123 SOL", "123.000000000 SOL"},
      {Network::Solana, 1'234'500'000'000, "1234.500000000 SOL", "1234.5 SOL", "1,234.500000000 SOL"},
      {Network::Solana, 1'000'000'000'000'000, "1000000.000000000 SOL", "1000000 SOL", "1,000,000.000000000 SOL"},
      {Network::Ethereum, 1'000'000'000'000'000'000u, "1.000000000000000000 ETH", "1 ETH", "1.000000000000000000 ETH"},
      {Network::Bitcoin, 12'345, "0.00012345 BTC", "0.00012345 BTC", "0.00012345 BTC"},
  };
  for (const auto& c : cases) {
    Wallet w = wallet_with(c.n, c.bal);
    EXPECT_EQ(format_balance(w), c.full);
    EXPECT_EQ(format_balance_compact(w), c.compact);
    EXPECT_EQ(format_balance_grouped(w), c.grouped);
  }
}

// The raw integer is split at the given decimal count, and the fraction is always padded to
// exactly that many digits; with zero decimals no point is printed.
TEST(WalletTypes, TokenAmountsAndShortForms) {
  EXPECT_EQ(format_token_amount(1'500'000, 6), "1.500000");
  EXPECT_EQ(format_token_amount(5, 6), "0.000005");
  EXPECT_EQ(format_token_amount(0, 9), "0.000000000");
  EXPECT_EQ(format_token_amount(42, 0), "42");
  // With 25 decimals the output has 24 zeros after the point before the final 1.
  EXPECT_EQ(format_token_amount(1, 25), "0.0000000000000000000000001");  // beyond 64-bit powers of ten
  // UINT64_MAX has 20 digits, so with 19 decimals exactly one digit stays before the point.
  EXPECT_EQ(format_token_amount(UINT64_MAX, 19), "1.8446744073709551615");

  // Addresses of 12 characters or fewer come back unchanged; from 13 on, the first five and last
  // four characters are kept around "...", which is again 12 characters, so the 44-character
  // address also shortens to 12.
  Wallet w;
  w.public_address = "123456789012";
  EXPECT_EQ(short_address(w), "123456789012");
  w.public_address = "1234567890123";
  EXPECT_EQ(short_address(w), "12345...0123");
  w.public_address = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";
  EXPECT_EQ(short_address(w).size(), 12u);
  // parse_uuid accepts upper-case hex, and short_id prints the first four characters in lower case
  // whatever case the input had.
  w.id = *vorn_codec::parse_uuid("67E55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(short_id(w), "67e5");

  // The mint is in the well-known table, so with no symbol and no name given, both are filled from
  // it; amount_ui is 1'500'000 at 6 decimals. short_mint keeps six leading and four trailing
  // characters.
  TokenBalance t = make_token_balance("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "acc", 1'500'000, 6,
                                      std::nullopt, std::nullopt);
  EXPECT_EQ(t.symbol, "USDC");
  EXPECT_EQ(t.name, "USD Coin");
  EXPECT_EQ(t.amount_ui, "1.500000");
  EXPECT_EQ(short_mint(t), "EPjFWd...Dt1v");
  // A symbol the caller supplies wins over the table, and the table's name is then not used
  // either, so the name stays empty.
  TokenBalance kept = make_token_balance("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "acc", 0, 6, "MINE",
                                         std::nullopt);
  EXPECT_EQ(kept.symbol, "MINE");
  EXPECT_EQ(kept.name, std::nullopt);
}

// The table holds exactly 24 entries, each mint 43 or 44 characters long. Lookup is an exact,
// case-sensitive string match returning a (symbol, name) pair, so a lower-cased mint finds
// nothing.
TEST(WalletTypes, WellKnownTable) {
  ASSERT_EQ(well_known_tokens().size(), 24u);
  for (const auto& t : well_known_tokens()) {
    EXPECT_TRUE(t.mint.size() == 43 || t.mint.size() == 44) << t.mint;
  }
  EXPECT_EQ(lookup_well_known_token("So11111111111111111111111111111111111111112").first, "wSOL");
  EXPECT_EQ(lookup_well_known_token("so11111111111111111111111111111111111111112").first, std::nullopt);
  EXPECT_EQ(lookup_well_known_token("DUSTawucrTsGU8hcqRdHDCbuYhCPADMLM2VcCb8VnFnQ").second, "DUST Protocol");
}

// read_wallet accepts two shapes. The stored one uses "public_address", and the client one uses
// "address" and may leave out private_key_hash, auto_refresh_secs and pinned, which then read as
// "", 0 and false. Unknown keys such as "extra" are ignored, and timestamps ending in "Z" or
// "+00:00" are both accepted.
TEST(WalletTypes, ReadsWalletRecords) {
  auto w = vorn_json::from_text(kWalletJson, read_wallet);
  ASSERT_TRUE(w) << w.error().to_string();
  EXPECT_EQ(w->name, "main");
  EXPECT_EQ(w->protection_level, ProtectionLevel::KeyFile);
  EXPECT_EQ(w->balance, 1'500'000'000u);
  EXPECT_EQ(w->custom_cluster, std::nullopt);
  EXPECT_EQ(w->custom_rpc_url, "http://127.0.0.1:8899");
  EXPECT_TRUE(w->pinned);

  // The client form: "address" and no key hash, refresh interval or pin.
  const char* client = R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","network":"solana",
    "address":"abc","created_at":"2024-05-01T10:00:00+00:00","balance":1,"protection_level":"password",
    "unlock_timeout_secs":5,"extra":[1,2]})";
  auto c = vorn_json::from_text(client, read_wallet);
  ASSERT_TRUE(c) << c.error().to_string();
  EXPECT_EQ(c->public_address, "abc");
  EXPECT_EQ(c->private_key_hash, "");
  EXPECT_EQ(c->auto_refresh_secs, 0u);
  EXPECT_FALSE(c->pinned);

  // Each must fail: balance is required, the JSON network name must be lower-case even though
  // parse_network ignores case, a repeated key is refused, and a negative balance does not fit the
  // unsigned field.
  const char* bad[] = {
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","network":"solana","address":"a",
          "created_at":"2024-05-01T10:00:00Z","protection_level":"password","unlock_timeout_secs":5})",  // no balance
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","network":"Solana","address":"a",
          "created_at":"2024-05-01T10:00:00Z","balance":1,"protection_level":"password","unlock_timeout_secs":5})",
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","name":"m","network":"solana","address":"a",
          "created_at":"2024-05-01T10:00:00Z","balance":1,"protection_level":"password","unlock_timeout_secs":5})",
      R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"n","network":"solana","address":"a",
          "created_at":"2024-05-01T10:00:00Z","balance":-1,"protection_level":"password","unlock_timeout_secs":5})",
  };
  for (const char* text : bad) EXPECT_FALSE(vorn_json::from_text(text, read_wallet)) << text;

  // read_wallets applies the record reader to each array element, so two copies of the record give
  // two wallets.
  auto list = vorn_json::from_text(std::string("[") + kWalletJson + "," + kWalletJson + "]", read_wallets);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
}

// A null symbol reads as an empty optional, and decimals keeps the value 3 given in the record.
TEST(WalletTypes, ReadsTokenBalances) {
  auto t = vorn_json::from_text(
      R"([{"mint":"m","token_account":"a","amount":5,"amount_ui":"0.005","decimals":3,"symbol":null}])",
      read_token_balances);
  ASSERT_TRUE(t) << t.error().to_string();
  ASSERT_EQ(t->size(), 1u);
  EXPECT_EQ((*t)[0].decimals, 3);
  EXPECT_EQ((*t)[0].symbol, std::nullopt);
  // A record with amount_ui "x" and decimals 256 must be refused by the single-record reader.
  EXPECT_FALSE(vorn_json::from_text(R"({"mint":"m","token_account":"a","amount":5,"amount_ui":"x","decimals":256})",
                                    read_token_balance));
  // As the daemon's WalletTokenList reply writes it.
  auto reply = vorn_json::from_text(
      R"([{"amount":70000,"balance":"700.00","decimals":2,"mint":"m","name":null,"symbol":null,"token_account":"a"}])",
      read_token_balances);
  ASSERT_TRUE(reply) << reply.error().to_string();
  ASSERT_EQ(reply->size(), 1u);
  EXPECT_EQ((*reply)[0].amount_ui, "700.00");
  EXPECT_EQ((*reply)[0].amount, 70000u);
}
