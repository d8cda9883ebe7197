#include "config/keybindings.hpp"

#include "config/json_forms.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;

const std::array<KeybindingField, 31> kKeybindingFields = {{
    {"quit", &Keybindings::quit},
    {"approve", &Keybindings::approve},
    {"deny", &Keybindings::deny},
    {"delete_request", &Keybindings::delete_request},
    {"wallet_create", &Keybindings::wallet_create},
    {"wallet_import", &Keybindings::wallet_import},
    {"wallet_delete", &Keybindings::wallet_delete},
    {"wallet_show_seed", &Keybindings::wallet_show_seed},
    {"wallet_receive", &Keybindings::wallet_receive},
    {"wallet_transfer", &Keybindings::wallet_transfer},
    {"wallet_swap", &Keybindings::wallet_swap},
    {"wallet_refresh_balance", &Keybindings::wallet_refresh_balance},
    {"wallet_airdrop", &Keybindings::wallet_airdrop},
    {"wallet_rename", &Keybindings::wallet_rename},
    {"wallet_pin", &Keybindings::wallet_pin},
    {"wallet_history", &Keybindings::wallet_history},
    {"wallet_toggle_tokens", &Keybindings::wallet_toggle_tokens},
    {"wallet_close_empty", &Keybindings::wallet_close_empty},
    {"clipboard_copy", &Keybindings::clipboard_copy},
    {"clipboard_paste", &Keybindings::clipboard_paste},
    {"toggle_sidebar", &Keybindings::toggle_sidebar},
    {"collapse_sidebar", &Keybindings::collapse_sidebar},
    {"toggle_palette", &Keybindings::toggle_palette},
    {"show_help", &Keybindings::show_help},
    {"toggle_balance_visibility", &Keybindings::toggle_balance_visibility},
    {"explorer_url", &Keybindings::explorer_url},
    {"toggle_wrap", &Keybindings::toggle_wrap},
    {"toggle_raw", &Keybindings::toggle_raw},
    {"toggle_follow", &Keybindings::toggle_follow},
    {"dapp_pair", &Keybindings::dapp_pair},
    {"dapp_disconnect", &Keybindings::dapp_disconnect},
}};

namespace {

const std::array<vorn_json::Field, 31> kFields = [] {
  std::array<vorn_json::Field, 31> f{};
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = vorn_json::Field{kKeybindingFields[i].first, false, true};
  return f;
}();

bool is_lower_s(const KeyCombo& c) { return c.key.kind == KeyKind::Char && c.key.ch == U's'; }

}  // namespace

bool Keybindings::migrate() {
  if (!is_lower_s(wallet_show_seed) || !is_lower_s(wallet_swap)) return false;
  wallet_show_seed = KeyCombo::plain(U'x');
  wallet_swap = KeyCombo::plain(U's');
  return true;
}

std::string write_keybindings_json(const Keybindings& k) {
  vorn_json::Value v = vorn_json::Value::object();
  for (const auto& [name, member] : kKeybindingFields) v.set(std::string(name), (k.*member).to_string());
  return vorn_json::to_compact(v);
}

std::expected<Keybindings, Error> read_keybindings(In in) {
  static const vorn_json::StructSpec layout{"struct Keybindings", kFields};
  Keybindings k;
  auto r = vorn_json::read_struct(in, layout, [&k](std::size_t i, In v) -> std::expected<void, Error> {
    auto text = vorn_json::read_string(v);
    if (!text) return std::unexpected(std::move(text.error()));
    auto combo = KeyCombo::from_str(*text);
    if (!combo) return std::unexpected(vorn_json::custom(v, "invalid key combo: " + combo.error()));
    k.*(kKeybindingFields[i].second) = *combo;
    return {};
  });
  return json_forms::finish(std::move(r), std::move(k));
}

std::expected<Keybindings, Error> keybindings_from_json(std::string_view text) {
  return vorn_json::from_text(text, [](In in) { return read_keybindings(in); });
}

}  // namespace vorn_config
