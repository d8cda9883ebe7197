// A key with control, alt and shift flags, its text form ("Ctrl+v", "PageDown",
// "Space"), and how terminal key events are turned into and matched against it.
// Independent of any terminal library: the terminal layer fills a KeyEvent.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_config {

enum class KeyKind : std::uint8_t {
  Char, F, Enter, Escape, Backspace, Tab, Up, Down, Left, Right, Home, End, PageUp, PageDown, Delete, Insert
};

struct Key {
  KeyKind kind = KeyKind::Char;
  char32_t ch = 0;         // Char: one Unicode character, case kept
  std::uint8_t number = 0; // F: function-key number

  static Key character(char32_t c) { return {KeyKind::Char, c, 0}; }
  static Key function(std::uint8_t n) { return {KeyKind::F, 0, n}; }
  static Key named(KeyKind k) { return {k, 0, 0}; }

  friend bool operator==(const Key&, const Key&) = default;
};

// "q", "Space", "F5", "Enter", ...
std::string key_text(const Key& key);

// The key codes a terminal reports, decoded.
enum class KeyCode : std::uint8_t {
  Backspace, Enter, Left, Right, Up, Down, Home, End, PageUp, PageDown, Tab,
  BackTab,  // shift+tab, reported as a code of its own
  Delete, Insert, F, Char, Null, Escape,
  Other     // caps lock, media keys, lone modifiers, ...
};

struct KeyEvent {
  KeyCode code = KeyCode::Null;
  char32_t ch = 0;          // Char
  std::uint8_t number = 0;  // F
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool super_key = false;  // further modifiers: never looked at
  bool meta = false;

  static KeyEvent character(char32_t c, bool ctrl = false, bool alt = false, bool shift = false) {
    return {KeyCode::Char, c, 0, shift, ctrl, alt};
  }
  static KeyEvent code_only(KeyCode code, bool ctrl = false, bool alt = false, bool shift = false) {
    return {code, 0, 0, shift, ctrl, alt};
  }
};

struct KeyCombo {
  Key key;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  static KeyCombo plain(char32_t c) { return {Key::character(c), false, false, false}; }
  static KeyCombo with_ctrl(char32_t c) { return {Key::character(c), true, false, false}; }

  // Parses "ctrl+v", "Control + Return", "F5", "space", ... The error is the
  // message: "no key specified", "multiple keys specified: <input>",
  // "unknown key: <segment>".
  static std::expected<KeyCombo, std::string> from_str(std::string_view text);
  // Empty for keys that have no combination (back-tab, null, other kinds).
  static std::optional<KeyCombo> from_event(const KeyEvent& event);
  // Whether `event` triggers this binding. Characters compare with A-Z folded and
  // shift ignored; other keys compare kind, number and all three flags.
  bool matches(const KeyEvent& event) const;

  // "Ctrl+Alt+Shift+<key>" with only the flags that are set.
  std::string to_string() const;

  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

}  // namespace vorn_config
