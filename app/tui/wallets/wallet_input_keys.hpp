// Small key helpers the Wallets tab's dialogs share.
#pragma once

#include <optional>
#include <string_view>

#include "config/key_combo.hpp"
#include "term/text_input.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "wallet/secret_buffer.hpp"
#include "tui/text.hpp"

namespace vorn::tui {

// The typed character of a plain or shifted character key, else none.
std::optional<char32_t> typed_char(const vorn_config::KeyEvent& key);
// Is the key this character (modifiers other than shift ignored)?
bool is_code(const vorn_config::KeyEvent& key, vorn_config::KeyCode code);
// Inserts the clipboard text (only digits when `digits_only`); true when the
// key was the paste binding.
bool paste_into(const WalletUses& uses, const vorn_config::KeyEvent& key, vorn_term::TextInput& input,
                bool digits_only = false);
// A password dialog's editing: a character appended, Backspace removes the last
// character. True when the key was one of these.
bool edit_password(vorn_wallet::SecretString& buffer, const vorn_config::KeyEvent& key);
// An unsigned 32-bit decimal: optional "+", digits only, no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
// The text with ASCII and Unicode white space removed at both ends.
std::string_view trimmed(std::string_view text);

}  // namespace vorn::tui
