/*
 * Resolves a SolanaConfig into an RPC endpoint and explorer links, and converts it to and from
 * JSON. Cluster names map both ways through kSolanaNetworkTexts, indexed by the enum's value. The
 * override keys come from the shared kOverrideFields table, so reading (kOverrideBinds) and
 * writing (solana_config_value) use the same names in the same order. Each lookup takes a set,
 * non-empty per-cluster override before falling back.
 */
#include "config/solana.hpp"

#include "config/json_forms.hpp"
#include "config/text.hpp"
#include "json/binding.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

namespace {

// The override keys as one table, from the list the other forms share.
constexpr auto kOverrideBinds = [] {
  // Built at compile time with one bind per kOverrideFields entry, in the same order, so a field
  // added there gets its key here too.
  std::array<vorn_json::Bind<SolanaNetworkOverrides, std::optional<std::string>>, std::size(kOverrideFields)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = vorn_json::key(kOverrideFields[i].first, kOverrideFields[i].second, vorn_json::Presence::Defaulted);
  }
  return out;
}();

// Scans left to right and resumes after each match, so matches never overlap: "a/{tx}/{tx}" with
// "S" gives "a/S/S". Text without `from` comes back whole.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// Writes the key only when the optional holds a value; a held empty string is still written.
void set_if(Value& obj, std::string_view key, const std::optional<std::string>& text) {
  if (text) obj.set(std::string(key), *text);
}

}  // namespace

// Indexes by the underlying value, so the enum's order must match kSolanaNetworkTexts.
std::string_view text_form(SolanaNetwork n) { return kSolanaNetworkTexts[static_cast<std::size_t>(n)]; }

std::expected<SolanaNetwork, std::string> solana_network_from_str(std::string_view text) {
  // Matching is done on the lower-cased text, so "Mainnet-Beta" gives Mainnet.
  std::string lower = to_lower(text);
  if (lower == "devnet" || lower == "dev") return SolanaNetwork::Devnet;
  if (lower == "testnet" || lower == "test") return SolanaNetwork::Testnet;
  if (lower == "mainnet" || lower == "main" || lower == "mainnet-beta") return SolanaNetwork::Mainnet;
  if (lower == "custom") return SolanaNetwork::Custom;
  return std::unexpected(std::string(text));
}

// Devnet with "abc" gives kExplorerTxBase + "/abc?cluster=devnet". The signature is appended as
// given.
std::string default_explorer_tx_url(SolanaNetwork n, std::string_view signature) {
  std::string url(kExplorerTxBase);
  url.append("/").append(signature);
  switch (n) {
    case SolanaNetwork::Devnet: url += "?cluster=devnet"; break;
    case SolanaNetwork::Testnet: url += "?cluster=testnet"; break;
    case SolanaNetwork::Mainnet: break;
    case SolanaNetwork::Custom: url += "?cluster=custom"; break;
  }
  return url;
}

std::string_view SolanaConfig::rpc_url_for_network(SolanaNetwork n) const {
  // A set but empty override counts as unset.
  auto pick = [](const std::optional<std::string>& o, std::string_view fallback) -> std::string_view {
    return (o && !o->empty()) ? std::string_view(*o) : fallback;
  };
  switch (n) {
    case SolanaNetwork::Devnet: return pick(overrides.devnet_rpc_url, kDevnetRpcUrl);
    case SolanaNetwork::Testnet: return pick(overrides.testnet_rpc_url, kTestnetRpcUrl);
    case SolanaNetwork::Mainnet: return pick(overrides.mainnet_rpc_url, kMainnetRpcUrl);
    // Custom ignores the overrides. The returned views point into this config, so they are valid
    // only while its strings stay unchanged.
    case SolanaNetwork::Custom: return custom_rpc_url ? std::string_view(*custom_rpc_url) : std::string_view();
  }
  return {};
}

std::string SolanaConfig::explorer_tx_url_for_network(SolanaNetwork n, std::string_view signature) const {
  // Custom leaves this null, so only custom_explorer_tx_url or the default can apply.
  const std::optional<std::string>* per_cluster = nullptr;
  switch (n) {
    case SolanaNetwork::Devnet: per_cluster = &overrides.devnet_explorer_tx_url; break;
    case SolanaNetwork::Testnet: per_cluster = &overrides.testnet_explorer_tx_url; break;
    case SolanaNetwork::Mainnet: per_cluster = &overrides.mainnet_explorer_tx_url; break;
    case SolanaNetwork::Custom: break;
  }
  if (per_cluster && *per_cluster && !(*per_cluster)->empty()) return replace_all(**per_cluster, "{tx}", signature);
  // Unlike the per-cluster templates, a set custom template is used even when it is empty.
  if (custom_explorer_tx_url) return replace_all(*custom_explorer_tx_url, "{tx}", signature);
  return default_explorer_tx_url(n, signature);
}

// The overrides object is always written, as {} when no override is set.
Value solana_config_value(const SolanaConfig& c) {
  Value overrides = Value::object();
  for (const auto& [name, member] : kOverrideFields) set_if(overrides, name, c.overrides.*member);
  Value v = Value::object();
  v.set("network", text_form(c.network));
  set_if(v, "custom_rpc_url", c.custom_rpc_url);
  set_if(v, "custom_explorer_tx_url", c.custom_explorer_tx_url);
  set_if(v, "custom_explorer_address_url", c.custom_explorer_address_url);
  v.set("overrides", std::move(overrides));
  set_if(v, "jupiter_api_key", c.jupiter_api_key);
  set_if(v, "raydium_api_key", c.raydium_api_key);
  return v;
}

std::expected<SolanaNetwork, Error> read_solana_network(In in) {
  // The index is cast back to the enum, which relies on the same order as kSolanaNetworkTexts.
  auto i = json_forms::read_text_enum(in, "enum SolanaNetwork", kSolanaNetworkTexts);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<SolanaNetwork>(*i);
}

std::expected<SolanaNetworkOverrides, Error> read_solana_network_overrides(In in) {
  return vorn_json::read_record<SolanaNetworkOverrides>(in, kOverrideBinds, "struct SolanaNetworkOverrides");
}

std::expected<SolanaConfig, Error> read_solana_config(In in) {
  using vorn_json::key;
  using vorn_json::read_by;
  using T = SolanaConfig;
  constexpr auto def = vorn_json::Presence::Defaulted;
  // Static so the descriptor is built once. network and overrides go through the readers above;
  // the other keys bind directly.
  static constexpr auto fields = vorn_json::make_desc(
      "SolanaConfig", read_by(key("network", &T::network, def), read_solana_network),
      key("custom_rpc_url", &T::custom_rpc_url, def), key("custom_explorer_tx_url", &T::custom_explorer_tx_url, def),
      key("custom_explorer_address_url", &T::custom_explorer_address_url, def),
      read_by(key("overrides", &T::overrides, def), read_solana_network_overrides),
      key("jupiter_api_key", &T::jupiter_api_key, def), key("raydium_api_key", &T::raydium_api_key, def));
  return vorn_json::read_record<SolanaConfig>(in, fields, "struct SolanaConfig");
}

}  // namespace vorn_config
