/*
 * Checks how WalletConfig is read from JSON by wallet_config_from_json and written back by
 * write_wallet_config_json. The default value writes to one fixed text, and both empty forms read
 * as defaults. A field absent from a record keeps its default, keys may come in any order, and
 * unknown keys are dropped at every level. Errors are compared as whole strings, including line
 * and column, so any change to the reader's wording or position counting fails here. The two
 * helpers turn each read into either a config or an error text for these comparisons.
 */
#include <gtest/gtest.h>

#include "config/wallet_config.hpp"

namespace {

using vorn_config::SolanaNetwork;
using vorn_config::WalletConfig;

// The exact text written for a default WalletConfig, compared byte for byte, so its key order is
// the writer's order: default_network, default_unlock_timeout_secs, solana, bitcoin, ethereum,
// display.
constexpr const char* kDefaultWalletJson =
    R"({"default_network":"solana","default_unlock_timeout_secs":300,)"
    R"("solana":{"network":"devnet","overrides":{}},"bitcoin":{"rpc_url":""},"ethereum":{"rpc_url":""},)"
    R"("display":{"show_usd_value":true}})";

// On a failed read it records a test failure with the error and still returns a default
// WalletConfig. A later comparison against defaults can then pass, so the EXPECT here is what
// catches the failure.
WalletConfig read_ok(std::string_view text) {
  auto w = vorn_config::wallet_config_from_json(text);
  EXPECT_TRUE(w) << text << ": " << (w ? "" : w.error().to_string());
  return w ? *w : WalletConfig{};
}

// The marker for a successful read makes an input that is wrongly accepted fail the string
// comparison instead of calling error() on a success.
std::string wallet_config_error(std::string_view text) {
  auto r = vorn_config::wallet_config_from_json(text);
  return r ? std::string("<read fine>") : r.error().to_string();
}

TEST(WalletConfigJson, DefaultTextAndEmptyForms) {
  EXPECT_EQ(vorn_config::write_wallet_config_json(WalletConfig{}), kDefaultWalletJson);
  EXPECT_EQ(read_ok("{}"), WalletConfig{});
  // An empty array is accepted like {}, because an array shorter than the field list leaves the
  // remaining fields at their defaults, as the two-element case below shows.
  EXPECT_EQ(read_ok("[]"), WalletConfig{});
  EXPECT_EQ(read_ok(kDefaultWalletJson), WalletConfig{});
  EXPECT_EQ(vorn_config::write_wallet_config_json(read_ok("{}")), kDefaultWalletJson);
}

// A zero timeout is kept as zero and written back out, not replaced by the default of 300.
TEST(WalletConfigJson, PartialRecordsKeepOtherDefaults) {
  auto zero = read_ok(R"({"default_unlock_timeout_secs":0})");
  EXPECT_EQ(zero.default_unlock_timeout_secs, 0u);
  WalletConfig expected;
  expected.default_unlock_timeout_secs = 0;
  EXPECT_EQ(zero, expected);
  EXPECT_NE(vorn_config::write_wallet_config_json(zero).find(R"("default_unlock_timeout_secs":0,)"), std::string::npos);

  auto display = read_ok(R"({"display":{}})");
  EXPECT_TRUE(display.display.show_usd_value);
  auto hidden = read_ok(R"({"display":{"show_usd_value":false}})");
  EXPECT_NE(vorn_config::write_wallet_config_json(hidden).find(R"("display":{"show_usd_value":false})"),
            std::string::npos);

  // An empty network name and a non-default one are both stored as given, with no check against a
  // list of known names.
  for (const char* name : {"", "bitcoin"}) {
    auto w = read_ok(std::string(R"({"default_network":")") + name + "\"}");
    EXPECT_EQ(w.default_network, name);
    WalletConfig same;
    same.default_network = name;
    EXPECT_EQ(w, same);
  }

  // The array form is positional: default_network comes first and the timeout second, so
  // ["solana",600] equals the defaults with the timeout set to 600.
  auto arr = read_ok(R"(["solana",600])");
  WalletConfig expected_arr;
  expected_arr.default_unlock_timeout_secs = 600;
  EXPECT_EQ(arr, expected_arr);
}

// Unknown keys of any JSON type, including arrays, objects and null, are skipped in the root,
// display, bitcoin, solana and overrides. The written text shows them gone, the fields in the
// writer's fixed order, and ethereum filled from its default.
TEST(WalletConfigJson, KeysInAnyOrderAndUnknownKeysDroppedAtEveryLevel) {
  auto w = read_ok(
      R"({"display":{"show_usd_value":false,"x":1},"junk":[1,2],"bitcoin":{"rpc_url":"http://b","y":{}},)"
      R"("solana":{"overrides":{"devnet_rpc_url":"http://d","z":null},"network":"mainnet","q":true},)"
      R"("default_unlock_timeout_secs":60})");
  EXPECT_EQ(vorn_config::write_wallet_config_json(w),
            R"({"default_network":"solana","default_unlock_timeout_secs":60,)"
            R"("solana":{"network":"mainnet","overrides":{"devnet_rpc_url":"http://d"}},)"
            R"("bitcoin":{"rpc_url":"http://b"},"ethereum":{"rpc_url":""},"display":{"show_usd_value":false}})");
}

TEST(WalletConfigJson, SolanaOptionalTextsOmittedUnlessSet) {
  auto w = read_ok(R"({"solana":{"network":"testnet"}})");
  EXPECT_EQ(w.solana.network, SolanaNetwork::Testnet);
  EXPECT_EQ(w.solana.overrides, vorn_config::SolanaNetworkOverrides{});
  EXPECT_FALSE(w.solana.jupiter_api_key);
  EXPECT_NE(vorn_config::write_wallet_config_json(w).find(R"("solana":{"network":"testnet","overrides":{}})"),
            std::string::npos);

  // The network also reads from the object form {"custom":null} as Custom. A present empty string
  // is kept, while null reads as absent.
  auto set = read_ok(
      R"({"solana":{"network":{"custom":null},"custom_rpc_url":"","custom_explorer_tx_url":null,)"
      R"("custom_explorer_address_url":"a/{tx}","jupiter_api_key":"J","raydium_api_key":"",)"
      R"("overrides":{"mainnet_explorer_address_url":"m","testnet_rpc_url":null}}})");
  EXPECT_EQ(set.solana.network, SolanaNetwork::Custom);
  EXPECT_EQ(set.solana.custom_rpc_url, std::optional<std::string>(""));
  EXPECT_FALSE(set.solana.custom_explorer_tx_url);
  EXPECT_FALSE(set.solana.overrides.testnet_rpc_url);
  // In the written solana object, the custom_* fields follow network, then overrides, then the API
  // keys. Absent options, including the null override, are left out.
  EXPECT_EQ(vorn_config::write_wallet_config_json(set),
            R"({"default_network":"solana","default_unlock_timeout_secs":300,)"
            R"("solana":{"network":"custom","custom_rpc_url":"","custom_explorer_address_url":"a/{tx}",)"
            R"("overrides":{"mainnet_explorer_address_url":"m"},"jupiter_api_key":"J","raydium_api_key":""},)"
            R"("bitcoin":{"rpc_url":""},"ethereum":{"rpc_url":""},"display":{"show_usd_value":true}})");

  // SolanaConfig also reads positionally: network first, then custom_rpc_url.
  auto arr = read_ok(R"({"solana":["mainnet","https://c"]})");
  EXPECT_EQ(arr.solana.network, SolanaNetwork::Mainnet);
  EXPECT_EQ(arr.solana.custom_rpc_url, std::optional<std::string>("https://c"));
}

// Columns count from 1 and point to where the reader stopped. In {"bitcoin":{}} the missing field
// is reported at column 13, the inner closing brace. In {"bitcoin":["a","b"]} the extra element is
// reported at column 17, where "b" begins. 3e2 is rejected as the floating point 300.0 even though
// it is whole, and variant names are case-sensitive.
TEST(WalletConfigJson, StrictnessErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"bitcoin":{}})", "missing field `rpc_url` at line 1 column 13"},
      {R"({"bitcoin":[]})", "invalid length 0, expected struct NetworkRpc with 1 element at line 1 column 13"},
      {R"({"bitcoin":["a","b"]})", "trailing characters at line 1 column 17"},
      {R"({"bitcoin":null})", "invalid type: null, expected struct NetworkRpc at line 1 column 15"},
      {R"({"display":null})", "invalid type: null, expected struct WalletDisplay at line 1 column 15"},
      {R"({"display":[true,false]})", "trailing characters at line 1 column 18"},
      {R"({"default_network":null})", "invalid type: null, expected a string at line 1 column 23"},
      {R"({"default_unlock_timeout_secs":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 33"},
      {R"({"default_unlock_timeout_secs":1.5})", "invalid type: floating point `1.5`, expected u64 at line 1 column 34"},
      {R"({"default_unlock_timeout_secs":3e2})", "invalid type: floating point `300.0`, expected u64 at line 1 column 34"},
      {R"({"default_unlock_timeout_secs":"300"})", "invalid type: string \"300\", expected u64 at line 1 column 36"},
      {R"({"default_network":"a","default_network":"b"})", "duplicate field `default_network` at line 1 column 40"},
      {R"(["solana",300,{},{"rpc_url":""},{"rpc_url":""},{},7])",
       "trailing characters at line 1 column 51"},
      {R"(7)", "invalid type: integer `7`, expected struct WalletConfig at line 1 column 1"},
      {R"({"solana":{"network":"Devnet"}})",
       "unknown variant `Devnet`, expected one of `devnet`, `testnet`, `mainnet`, `custom` at line 1 column 29"},
      {R"({"solana":{"network":"dev"}})",
       "unknown variant `dev`, expected one of `devnet`, `testnet`, `mainnet`, `custom` at line 1 column 26"},
      {R"({"solana":{"network":1}})", "expected value at line 1 column 22"},
      {R"({"solana":{"jupiter_api_key":1}})", "invalid type: integer `1`, expected a string at line 1 column 30"},
      {R"({"solana":{"overrides":"x"}})",
       "invalid type: string \"x\", expected struct SolanaNetworkOverrides at line 1 column 26"},
      {R"({"solana":"devnet"})", "invalid type: string \"devnet\", expected struct SolanaConfig at line 1 column 18"},
      {R"({"solana":{"network":"devnet","network":"devnet"}})", "duplicate field `network` at line 1 column 39"},
      {R"({"solana":["devnet",null,null,null,{},null,null,null]})",
       "trailing characters at line 1 column 49"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(wallet_config_error(text), message) << text;
}

}  // namespace
