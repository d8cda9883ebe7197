/*
 * Reads and writes WalletConfig as JSON through vorn_json. The writer builds one object with fixed
 * keys, nesting the Solana record via solana_config_value and the Bitcoin, Ethereum and display
 * records as small objects. The readers describe each record as keys bound to members and let
 * read_record fill them, delegating nested records to their own readers through read_by. Every
 * WalletConfig key is Defaulted; NetworkRpc's rpc_url is declared without it.
 */
#include "config/wallet_config.hpp"

#include "json/binding.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

std::string default_network() { return "solana"; }

// Every member is written, including default ones, in the key order below, as compact text.
std::string write_wallet_config_json(const WalletConfig& w) {
  Value v = Value::object();
  v.set("default_network", w.default_network)
      .set("default_unlock_timeout_secs", w.default_unlock_timeout_secs)
      .set("solana", solana_config_value(w.solana))
      .set("bitcoin", Value::object().set("rpc_url", w.bitcoin.rpc_url))
      .set("ethereum", Value::object().set("rpc_url", w.ethereum.rpc_url))
      .set("display", Value::object().set("show_usd_value", w.display.show_usd_value));
  return vorn_json::to_compact(v);
}

// rpc_url is the only key declared without Presence::Defaulted in this file.
std::expected<NetworkRpc, Error> read_network_rpc(In in) {
  static constexpr auto fields = vorn_json::make_desc("NetworkRpc", vorn_json::key("rpc_url", &NetworkRpc::rpc_url));
  return vorn_json::read_record<NetworkRpc>(in, fields, "struct NetworkRpc");
}

std::expected<WalletDisplay, Error> read_wallet_display(In in) {
  static constexpr auto fields = vorn_json::make_desc(
      "WalletDisplay", vorn_json::key("show_usd_value", &WalletDisplay::show_usd_value, vorn_json::Presence::Defaulted));
  return vorn_json::read_record<WalletDisplay>(in, fields, "struct WalletDisplay");
}

// Nested records go through read_by so their own descriptors and type names are used.
std::expected<WalletConfig, Error> read_wallet_config(In in) {
  using vorn_json::key;
  using vorn_json::read_by;
  using T = WalletConfig;
  constexpr auto def = vorn_json::Presence::Defaulted;
  static constexpr auto fields = vorn_json::make_desc(
      "WalletConfig", key("default_network", &T::default_network, def),
      key("default_unlock_timeout_secs", &T::default_unlock_timeout_secs, def),
      read_by(key("solana", &T::solana, def), read_solana_config),
      read_by(key("bitcoin", &T::bitcoin, def), read_network_rpc),
      read_by(key("ethereum", &T::ethereum, def), read_network_rpc),
      read_by(key("display", &T::display, def), read_wallet_display));
  return vorn_json::read_record<WalletConfig>(in, fields, "struct WalletConfig");
}

std::expected<WalletConfig, Error> wallet_config_from_json(std::string_view text) {
  // Parsing of the text is left to from_text; the lambda only supplies the WalletConfig reader.
  return vorn_json::from_text(text, [](In in) { return read_wallet_config(in); });
}

}  // namespace vorn_config
