/*
 * Parses key-combination text into a KeyCombo, formats it back, and maps terminal key events onto
 * keys. from_str splits the text on '+', sets a flag for each modifier word and hands the one
 * remaining segment to parse_key_segment. That function tries a function key, then "space", then
 * the named-key table, then a single character. key_of is the only mapping from KeyCode to
 * KeyKind, and from_event and matches both use it.
 */
#include "config/key_combo.hpp"

#include <array>
#include <utility>
#include <vector>

#include "config/text.hpp"

namespace vorn_config {
namespace {

// Indexed by KeyKind's numeric value, so the order must follow the enum. Char and F sit at 0 and 1
// and stay empty because key_text handles those kinds before reaching the table.
constexpr std::array<std::string_view, 16> kKeyNames = {"",     "",     "Enter", "Escape", "Backspace", "Tab",
                                                        "Up",   "Down", "Left",  "Right",  "Home",      "End",
                                                        "PageUp", "PageDown", "Delete", "Insert"};

// Compared against the lower-cased segment. Several aliases map to one kind, but output always
// uses the kKeyNames spelling: "return" reads back as "Enter" and "pgdn" as "PageDown".
constexpr std::pair<std::string_view, KeyKind> kNamedKeys[] = {
    {"enter", KeyKind::Enter},     {"return", KeyKind::Enter},     {"esc", KeyKind::Escape},
    {"escape", KeyKind::Escape},   {"backspace", KeyKind::Backspace}, {"bs", KeyKind::Backspace},
    {"tab", KeyKind::Tab},         {"up", KeyKind::Up},            {"down", KeyKind::Down},
    {"left", KeyKind::Left},       {"right", KeyKind::Right},      {"home", KeyKind::Home},
    {"end", KeyKind::End},         {"pageup", KeyKind::PageUp},    {"pgup", KeyKind::PageUp},
    {"pagedown", KeyKind::PageDown}, {"pgdn", KeyKind::PageDown},  {"delete", KeyKind::Delete},
    {"del", KeyKind::Delete},      {"insert", KeyKind::Insert},    {"ins", KeyKind::Insert},
};

// "f1" to "f12" (leading zeros allowed, at most 255 as a number).
std::optional<std::uint8_t> function_key_number(const std::vector<char32_t>& segment) {
  // At least one character must follow the 'f'. A lone "f" falls through to become a character
  // key.
  if (segment.size() < 2 || (segment[0] != U'f' && segment[0] != U'F')) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 1; i < segment.size(); ++i) {
    if (segment[i] < U'0' || segment[i] > U'9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(segment[i] - U'0');
    // The cap at 255 stops a long run of digits from overflowing. "F0005" reads as 5, while "F13"
    // fails the range check and, being longer than one character, ends as an unknown key.
    if (value > 255) return std::nullopt;
  }
  if (value < 1 || value > 12) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::expected<Key, std::string> parse_key_segment(std::string_view segment) {
  // If decoding fails, only the "space" and named-key checks can still succeed.
  auto chars = code_points(segment);
  if (chars) {
    if (auto n = function_key_number(*chars)) return Key::function(*n);
  }
  std::string lower = to_lower(segment);
  if (lower == "space") return Key::character(U' ');
  for (const auto& [word, kind] : kNamedKeys)
    if (lower == word) return Key::named(kind);
  // Case is kept, so "Q" stays upper-case; matches folds the case later.
  if (chars && chars->size() == 1) return Key::character(chars->front());
  // An empty segment, as in "ctrl+", also ends here with the message "unknown key: ".
  return std::unexpected("unknown key: " + std::string(segment));
}

// Only A-Z are folded; every other character compares exactly.
char32_t fold_ascii(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

std::optional<Key> key_of(const KeyEvent& e) {
  switch (e.code) {
    case KeyCode::Backspace: return Key::named(KeyKind::Backspace);
    case KeyCode::Enter: return Key::named(KeyKind::Enter);
    case KeyCode::Left: return Key::named(KeyKind::Left);
    case KeyCode::Right: return Key::named(KeyKind::Right);
    case KeyCode::Up: return Key::named(KeyKind::Up);
    case KeyCode::Down: return Key::named(KeyKind::Down);
    case KeyCode::Home: return Key::named(KeyKind::Home);
    case KeyCode::End: return Key::named(KeyKind::End);
    case KeyCode::PageUp: return Key::named(KeyKind::PageUp);
    case KeyCode::PageDown: return Key::named(KeyKind::PageDown);
    case KeyCode::Tab: return Key::named(KeyKind::Tab);
    case KeyCode::Delete: return Key::named(KeyKind::Delete);
    case KeyCode::Insert: return Key::named(KeyKind::Insert);
    case KeyCode::F: return Key::function(e.number);
    case KeyCode::Char: return Key::character(e.ch);
    case KeyCode::Escape: return Key::named(KeyKind::Escape);
    // These codes have no Key, so from_event returns empty and matches returns false for them.
    case KeyCode::BackTab:
    case KeyCode::Null:
    case KeyCode::Other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string key_text(const Key& key) {
  // A space prints as "Space" so that from_str's "space" word reads it back.
  if (key.kind == KeyKind::Char) return key.ch == U' ' ? std::string("Space") : to_utf8(key.ch);
  if (key.kind == KeyKind::F) return "F" + std::to_string(key.number);
  // Every other kind is named in the table.
  return std::string(kKeyNames[static_cast<std::size_t>(key.kind)]);
}

std::string KeyCombo::to_string() const {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  out += key_text(key);
  return out;
}

// Example: "Control + Return" yields the trimmed segments "Control" and "Return", which set ctrl
// and give Key::named(Enter).
std::expected<KeyCombo, std::string> KeyCombo::from_str(std::string_view text) {
  KeyCombo combo;
  std::optional<std::string_view> key_segment;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string_view segment = trim_white_space(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    std::string lower = to_lower(segment);
    if (lower == "ctrl" || lower == "control") {
      combo.ctrl = true;
    } else if (lower == "alt") {
      combo.alt = true;
    } else if (lower == "shift") {
      combo.shift = true;
    } else {
      // A second non-modifier segment is an error at once, before the first segment is parsed.
      if (key_segment) return std::unexpected("multiple keys specified: " + std::string(text));
      key_segment = segment;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // Modifiers alone, as in "ctrl+shift", reach this error.
  if (!key_segment) return std::unexpected(std::string("no key specified"));
  auto key = parse_key_segment(*key_segment);
  if (!key) return std::unexpected(std::move(key.error()));
  combo.key = *key;
  return combo;
}

std::optional<KeyCombo> KeyCombo::from_event(const KeyEvent& event) {
  auto key = key_of(event);
  if (!key) return std::nullopt;
  return KeyCombo{*key, event.ctrl, event.alt, event.shift};
}

bool KeyCombo::matches(const KeyEvent& event) const {
  auto k = key_of(event);
  if (!k) return false;
  if (k->kind == KeyKind::Char && key.kind == KeyKind::Char)
    return fold_ascii(k->ch) == fold_ascii(key.ch) && event.ctrl == ctrl && event.alt == alt;
  // Every other pairing must be exact, including a Char against a non-Char. For example, a
  // Shift+Tab binding never matches plain Tab.
  return *k == key && event.ctrl == ctrl && event.alt == alt && event.shift == shift;
}

}  // namespace vorn_config
