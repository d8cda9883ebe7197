#include "config/wallet_config.hpp"

#include "config/json_forms.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

namespace {

constexpr vorn_json::Field kWalletFields[] = {
    {"default_network", false, true}, {"default_unlock_timeout_secs", false, true}, {"solana", false, true},
    {"bitcoin", false, true},         {"ethereum", false, true},                    {"display", false, true},
};
constexpr vorn_json::Field kNetworkRpcFields[] = {{"rpc_url", true, false}};
constexpr vorn_json::Field kDisplayFields[] = {{"show_usd_value", false, true}};

template <class T, class R>
std::expected<void, Error> assign(T& field, R&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

}  // namespace

std::string default_network() { return "solana"; }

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

std::expected<NetworkRpc, Error> read_network_rpc(In in) {
  static constexpr vorn_json::StructSpec layout{"struct NetworkRpc", kNetworkRpcFields};
  NetworkRpc n;
  auto r = vorn_json::read_struct(in, layout, [&n](std::size_t, In v) { return assign(n.rpc_url, vorn_json::read_string(v)); });
  return json_forms::finish(std::move(r), std::move(n));
}

std::expected<WalletDisplay, Error> read_wallet_display(In in) {
  static constexpr vorn_json::StructSpec layout{"struct WalletDisplay", kDisplayFields};
  WalletDisplay d;
  auto r = vorn_json::read_struct(in, layout,
                                  [&d](std::size_t, In v) { return assign(d.show_usd_value, vorn_json::read_bool(v)); });
  return json_forms::finish(std::move(r), std::move(d));
}

std::expected<WalletConfig, Error> read_wallet_config(In in) {
  static constexpr vorn_json::StructSpec layout{"struct WalletConfig", kWalletFields};
  WalletConfig w;
  auto r = vorn_json::read_struct(in, layout, [&w](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return assign(w.default_network, vorn_json::read_string(v));
      case 1: return assign(w.default_unlock_timeout_secs, vorn_json::read_u64(v));
      case 2: return assign(w.solana, read_solana_config(v));
      case 3: return assign(w.bitcoin, read_network_rpc(v));
      case 4: return assign(w.ethereum, read_network_rpc(v));
      case 5: return assign(w.display, read_wallet_display(v));
    }
    return {};
  });
  return json_forms::finish(std::move(r), std::move(w));
}

std::expected<WalletConfig, Error> wallet_config_from_json(std::string_view text) {
  return vorn_json::from_text(text, [](In in) { return read_wallet_config(in); });
}

}  // namespace vorn_config
