/*
 * Turns key events from the Wallets tab's dialogs into typed characters, clipboard inserts and
 * password edits, and parses unsigned decimal text from fields. Password edits work on the
 * SecretString's UTF-8 bytes directly. Each temporary byte copy made here (the pasted text, an
 * encoded character) is overwritten with wipe_bytes once it has been used.
 */
#include "tui/wallets/wallet_input_keys.hpp"

#include <charconv>

#include "config/text.hpp"
#include "json/utf8.hpp"
#include "tui/text.hpp"

namespace vorn::tui {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

std::optional<char32_t> typed_char(const KeyEvent& key) {
  // Ctrl or Alt held means a binding, not typing; Shift is not checked, so a shifted letter still
  // counts as typed.
  if (key.code != KeyCode::Char || key.ctrl || key.alt) return std::nullopt;
  return key.ch;
}

bool is_code(const KeyEvent& key, KeyCode code) { return key.code == code; }

bool paste_into(const WalletUses& uses, const KeyEvent& key, vorn_term::TextInput& input, bool digits_only) {
  if (!uses.shell.config().keybindings.clipboard_paste.matches(key)) return false;
  auto text = uses.shell.paste();
  // A missing clipboard or invalid UTF-8 inserts nothing but still returns true: the paste key was
  // taken.
  if (!text || !vorn_json::is_valid_utf8(*text)) return true;
  for (std::size_t i = 0; i < text->size();) {
    const char32_t c = vorn_json::next_code_point(*text, i);
    // The loop has no increment of its own; i moves only through next_code_point. With
    // digits_only, pasting "12 34" inserts 1234.
    if (digits_only && (c < U'0' || c > U'9')) continue;
    input.insert(c);
  }
  // The pasted copy may hold a secret, so its bytes are overwritten before the string is freed.
  vorn_codec::wipe_bytes(text->data(), text->size());
  return true;
}

bool edit_password(vorn_wallet::SecretString& buffer, const KeyEvent& key) {
  if (key.code == KeyCode::Char) {
    char32_t c = key.ch;
    char bytes[4];
    std::size_t n = 0;
    // Encodes the code point as UTF-8 by hand; e.g. U+00E9 becomes 0xC0|(0xE9>>6)=0xC3 and
    // 0x80|(0xE9&0x3F)=0xA9.
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    buffer.append(std::string_view(bytes, n));
    // The stack copy of the character is cleared so it does not outlive the append.
    vorn_codec::wipe_bytes(bytes, sizeof bytes);
    return true;
  }
  if (key.code == KeyCode::Backspace) {
    auto& s = buffer.storage();
    if (s.empty()) return true;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, so a whole character goes:
    // "aé" is 61 C3 A9, cut starts at 2, A9 moves it to 1, and both bytes of é are removed.
    std::size_t cut = s.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    while (s.size() > cut) {
      // Each removed byte is zeroed before it is popped so it does not linger in the storage.
      s.back() = '\0';
      s.pop_back();
    }
    return true;
  }
  return false;
}

namespace {
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  // A single leading '+' is allowed; "+" alone becomes empty and yields none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Any non-digit fails, so "-5", " 7" or "12a" give none.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow comes back as an error code, so "4294967296" gives none for the 32-bit form.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned<std::uint64_t>(text); }

std::string_view trimmed(std::string_view text) { return vorn_config::trim_white_space(text); }

}  // namespace vorn::tui
