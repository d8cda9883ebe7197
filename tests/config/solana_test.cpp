/*
 * Checks the Solana cluster settings: parsing a network name, and choosing the RPC and explorer
 * URLs for each network from built-in defaults, per-cluster overrides and the custom fields.
 * rpc_url and explorer_tx_url follow the configured network and are expected to agree with the
 * *_for_network forms. An empty RPC override falls back to the default, but an empty explorer
 * template falls through to the custom template, even an empty one.
 */
#include "config/solana.hpp"

#include <gtest/gtest.h>

namespace {

using vorn_config::SolanaConfig;
using vorn_config::SolanaNetwork;

// Every network value, used to check that text_form and the parser agree.
constexpr SolanaNetwork kAll[] = {SolanaNetwork::Devnet, SolanaNetwork::Testnet, SolanaNetwork::Mainnet,
                                  SolanaNetwork::Custom};

TEST(SolanaNetworkText, ParserTakesAliasesInAnyCase) {
  const std::pair<const char*, SolanaNetwork> ok[] = {
      {"devnet", SolanaNetwork::Devnet},        {"Dev", SolanaNetwork::Devnet},
      {"TEST", SolanaNetwork::Testnet},         {"testnet", SolanaNetwork::Testnet},
      {"MAINNET-BETA", SolanaNetwork::Mainnet}, {"main", SolanaNetwork::Mainnet},
      {"mainnet", SolanaNetwork::Mainnet},      {"Custom", SolanaNetwork::Custom},
  };
  for (const auto& [text, network] : ok) EXPECT_EQ(vorn_config::solana_network_from_str(text), network) << text;
  // Names are matched exactly apart from case: no trimming, no underscore alias, and no empty or
  // unknown name. A refused name comes back unchanged as the error.
  for (const char* bad : {" devnet", "mainnet_beta", "MAINNET_BETA", "", "local"}) {
    auto r = vorn_config::solana_network_from_str(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), bad);
  }
  for (auto n : kAll) EXPECT_EQ(vorn_config::solana_network_from_str(vorn_config::text_form(n)), n);
}

TEST(SolanaRpcUrl, DefaultsAndOverridesForEveryCluster) {
  SolanaConfig plain;
  // Empty RPC overrides count as unset, so each cluster still gets its default URL.
  SolanaConfig empty_overrides;
  empty_overrides.overrides.devnet_rpc_url = "";
  empty_overrides.overrides.testnet_rpc_url = "";
  empty_overrides.overrides.mainnet_rpc_url = "";
  SolanaConfig set;
  set.overrides.devnet_rpc_url = "http://127.0.0.1:8899";
  set.overrides.testnet_rpc_url = "https://t.example";
  set.overrides.mainnet_rpc_url = "https://m.example";
  set.custom_rpc_url = "https://c.example";
  SolanaConfig blank_custom;
  // A custom URL of one space is returned as is, with no trimming or blank check.
  blank_custom.custom_rpc_url = " ";

  // Holds a reference, so the configs above must outlive `cases`.
  struct Case {
    const SolanaConfig& config;
    SolanaNetwork network;
    std::string_view url;
  };
  const Case cases[] = {
      {plain, SolanaNetwork::Devnet, "https://api.devnet.solana.com"},
      {plain, SolanaNetwork::Testnet, "https://api.testnet.solana.com"},
      {plain, SolanaNetwork::Mainnet, "https://api.mainnet-beta.solana.com"},
      {plain, SolanaNetwork::Custom, ""},
      {empty_overrides, SolanaNetwork::Devnet, "https://api.devnet.solana.com"},
      {empty_overrides, SolanaNetwork::Testnet, "https://api.testnet.solana.com"},
      {empty_overrides, SolanaNetwork::Mainnet, "https://api.mainnet-beta.solana.com"},
      {set, SolanaNetwork::Devnet, "http://127.0.0.1:8899"},
      {set, SolanaNetwork::Testnet, "https://t.example"},
      {set, SolanaNetwork::Mainnet, "https://m.example"},
      {set, SolanaNetwork::Custom, "https://c.example"},
      {blank_custom, SolanaNetwork::Custom, " "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.config.rpc_url_for_network(c.network), c.url) << vorn_config::text_form(c.network);

  // A default-constructed config uses Devnet.
  EXPECT_EQ(plain.rpc_url(), "https://api.devnet.solana.com");
  // A copy of `set`, so its overrides are there too, but only custom_rpc_url matters once the
  // network is Custom.
  SolanaConfig custom = set;
  custom.network = SolanaNetwork::Custom;
  EXPECT_EQ(custom.rpc_url(), "https://c.example");
  // The override is returned without a copy.
  EXPECT_EQ(set.rpc_url_for_network(SolanaNetwork::Devnet).data(), set.overrides.devnet_rpc_url->data());
}

TEST(SolanaExplorerUrl, DefaultLinksForEveryCluster) {
  SolanaConfig plain;
  // Mainnet links carry no cluster query. Every other network, Custom included, adds ?cluster=
  // with its text form.
  const std::pair<SolanaNetwork, std::string> cases[] = {
      {SolanaNetwork::Devnet, "https://explorer.solana.com/tx/SIG?cluster=devnet"},
      {SolanaNetwork::Testnet, "https://explorer.solana.com/tx/SIG?cluster=testnet"},
      {SolanaNetwork::Mainnet, "https://explorer.solana.com/tx/SIG"},
      {SolanaNetwork::Custom, "https://explorer.solana.com/tx/SIG?cluster=custom"},
  };
  for (const auto& [network, url] : cases) {
    EXPECT_EQ(plain.explorer_tx_url_for_network(network, "SIG"), url);
    EXPECT_EQ(vorn_config::default_explorer_tx_url(network, "SIG"), url);
    SolanaConfig configured;
    configured.network = network;
    EXPECT_EQ(configured.explorer_tx_url("SIG"), url);
  }
}

TEST(SolanaExplorerUrl, TemplatesPerClusterThenCustom) {
  SolanaConfig c;
  c.overrides.devnet_explorer_tx_url = "https://d.example/{tx}/again/{tx}";
  c.overrides.testnet_explorer_tx_url = "https://t.example/fixed";
  c.overrides.mainnet_explorer_tx_url = "https://m.example/tx/{tx}";
  // Every {tx} is replaced, and the signature goes in without URL escaping. A template with no
  // placeholder is returned verbatim.
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Devnet, "S&1"), "https://d.example/S&1/again/S&1");
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Testnet, "S"), "https://t.example/fixed");
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Mainnet, "S"), "https://m.example/tx/S");
  // With no custom template, Custom still gets the default explorer link.
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Custom, "S"), "https://explorer.solana.com/tx/S?cluster=custom");

  c.custom_explorer_tx_url = "https://c.example/{tx}";
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Custom, "S"), "https://c.example/S");
  // Setting the custom template does not override a non-empty per-cluster one.
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Devnet, "S"), "https://d.example/S/again/S");

  // An empty per-cluster template falls through to the custom one, even an empty custom one.
  c.overrides.devnet_explorer_tx_url = "";
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Devnet, "S"), "https://c.example/S");
  c.custom_explorer_tx_url = "";
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Devnet, "S"), "");
  // Placeholders do not overlap or recurse.
  c.overrides.devnet_explorer_tx_url = "{{tx}}";
  // Replaced text is not scanned again. The outer braces stay, and the inner {tx} becomes "{tx}",
  // giving back the template's own text.
  EXPECT_EQ(c.explorer_tx_url_for_network(SolanaNetwork::Devnet, "{tx}"), "{{tx}}");
}

}  // namespace
