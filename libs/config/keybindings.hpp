// The 31 configurable key bindings of the terminal interface.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "config/key_combo.hpp"
#include "json/read.hpp"

namespace vorn_config {

struct Keybindings {
  KeyCombo quit = KeyCombo::plain(U'q');
  KeyCombo approve = KeyCombo::plain(U'y');
  KeyCombo deny = KeyCombo::plain(U'n');
  KeyCombo delete_request = KeyCombo::plain(U'd');
  KeyCombo wallet_create = KeyCombo::plain(U'n');
  KeyCombo wallet_import = KeyCombo::plain(U'i');
  KeyCombo wallet_delete = KeyCombo::plain(U'd');
  KeyCombo wallet_show_seed = KeyCombo::plain(U'x');
  KeyCombo wallet_receive = KeyCombo::plain(U'r');
  KeyCombo wallet_transfer = KeyCombo::plain(U't');
  KeyCombo wallet_swap = KeyCombo::plain(U's');
  KeyCombo wallet_refresh_balance = KeyCombo::plain(U'b');
  KeyCombo wallet_airdrop = KeyCombo::plain(U'a');
  KeyCombo wallet_rename = KeyCombo::plain(U'm');
  KeyCombo wallet_pin = KeyCombo::plain(U'p');
  KeyCombo wallet_history = KeyCombo::plain(U'h');
  KeyCombo wallet_toggle_tokens = KeyCombo::plain(U'o');
  KeyCombo wallet_close_empty = KeyCombo::plain(U'z');
  KeyCombo clipboard_copy = KeyCombo::plain(U'c');
  KeyCombo clipboard_paste = KeyCombo::with_ctrl(U'v');
  KeyCombo toggle_sidebar = KeyCombo::with_ctrl(U'm');
  KeyCombo collapse_sidebar = KeyCombo::with_ctrl(U'b');
  KeyCombo toggle_palette = KeyCombo::with_ctrl(U'p');
  KeyCombo show_help = KeyCombo::plain(U'?');
  KeyCombo toggle_balance_visibility = KeyCombo::plain(U'h');
  KeyCombo explorer_url = KeyCombo::plain(U'e');
  KeyCombo toggle_wrap = KeyCombo::plain(U'w');
  KeyCombo toggle_raw = KeyCombo::plain(U'r');
  KeyCombo toggle_follow = KeyCombo::plain(U'f');
  KeyCombo dapp_pair = KeyCombo::plain(U'p');
  KeyCombo dapp_disconnect = KeyCombo::plain(U'd');

  // Resolves the old clash of wallet_show_seed and wallet_swap both on s:
  // show-seed moves to x. True when something changed.
  bool migrate();

  friend bool operator==(const Keybindings&, const Keybindings&) = default;
};

using KeybindingField = std::pair<std::string_view, KeyCombo Keybindings::*>;
// The action names (JSON and TOML keys) in declaration order.
extern const std::array<KeybindingField, 31> kKeybindingFields;

// Compact JSON object of the 31 text forms, in declaration order.
std::string write_keybindings_json(const Keybindings& k);
std::expected<Keybindings, vorn_json::Error> read_keybindings(vorn_json::In in);
std::expected<Keybindings, vorn_json::Error> keybindings_from_json(std::string_view text);

}  // namespace vorn_config
