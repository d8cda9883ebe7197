/*
 * Reads and writes Keybindings as JSON through one table of names and members, so the JSON keys,
 * the write order and the reader's field list all come from kKeybindingFields. Each value is a
 * key-combo string parsed by KeyCombo::from_str, and a bad combo becomes a vorn_json error at that
 * value. migrate rewrites one known clash in place.
 */
#include "config/keybindings.hpp"

#include "json/binding.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;

// A member left out of this table is neither written nor read, so it always keeps its default.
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

std::expected<KeyCombo, Error> read_key_combo(In in) {
  auto text = vorn_json::read_string(in);
  if (!text) return std::unexpected(std::move(text.error()));
  auto combo = KeyCombo::from_str(*text);
  // The message nests from_str's text, for example "invalid key combo: unknown key: foo".
  if (!combo) return std::unexpected(vorn_json::custom(in, "invalid key combo: " + combo.error()));
  return *combo;
}

// The key list as a field table; every key may be left out.
const auto kBinds = [] {
  // kKeybindingFields is defined earlier in this same file, so it is already initialised when this
  // lambda runs during static initialisation.
  std::array<vorn_json::Bind<Keybindings, KeyCombo>, kKeybindingFields.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& [name, member] = kKeybindingFields[i];
    out[i] = vorn_json::read_by(vorn_json::key(name, member, vorn_json::Presence::Defaulted), read_key_combo);
  }
  return out;
}();

bool is_lower_s(const KeyCombo& c) { return c.key.kind == KeyKind::Char && c.key.ch == U's'; }

}  // namespace

bool Keybindings::migrate() {
  // is_lower_s looks only at the key, so a Ctrl+s binding also counts. Both bindings come out as
  // plain keys with no modifiers. A second call changes nothing, because show-seed is then x.
  if (!is_lower_s(wallet_show_seed) || !is_lower_s(wallet_swap)) return false;
  wallet_show_seed = KeyCombo::plain(U'x');
  wallet_swap = KeyCombo::plain(U's');
  return true;
}

std::string write_keybindings_json(const Keybindings& k) {
  vorn_json::Value v = vorn_json::Value::object();
  // Each value is the to_string form, such as "Ctrl+v" for with_ctrl('v'), which from_str parses
  // back to the same combo.
  for (const auto& [name, member] : kKeybindingFields) v.set(std::string(name), (k.*member).to_string());
  return vorn_json::to_compact(v);
}

std::expected<Keybindings, Error> read_keybindings(In in) {
  return vorn_json::read_record<Keybindings>(in, kBinds, "struct Keybindings");
}

std::expected<Keybindings, Error> keybindings_from_json(std::string_view text) {
  // Parses the whole text, then reads the record through the same field table that
  // read_keybindings uses.
  return vorn_json::from_text(text, [](In in) { return read_keybindings(in); });
}

}  // namespace vorn_config
