/*
 * Tests KeyCombo, a key plus Ctrl, Alt and Shift flags. from_str parses text such as "ctrl + C",
 * to_string writes a canonical form that parses back, from_event converts a KeyEvent, and matches
 * compares a binding with an incoming event. Parsing trims Unicode white space, lower-cases words
 * with full Unicode rules and accepts aliases for named keys. Keybindings::migrate is also
 * checked: it moves the show-seed binding off the key that swap uses.
 */
#include "config/key_combo.hpp"

#include <gtest/gtest.h>

#include "config/keybindings.hpp"

namespace {

using vorn_config::Key;
using vorn_config::KeyCode;
using vorn_config::KeyCombo;
using vorn_config::KeyEvent;
using vorn_config::KeyKind;

struct ParseCase {
  std::string input;
  std::string written;  // text form of the result
  KeyCombo expected;
};

// Builds an expected combo with its flags in ctrl, alt, shift order, the same order as the
// aggregate's fields.
KeyCombo combo(Key key, bool ctrl = false, bool alt = false, bool shift = false) { return {key, ctrl, alt, shift}; }

TEST(KeyComboParse, AcceptedTexts) {
  // Modifiers may come in any order, repeated or spaced, and are written back as Ctrl, Alt, Shift
  // in that order. Aliases such as ESC, pgdn, BS or Return map to one canonical name, and a letter
  // keeps its case. "space" becomes the space character, and leading zeros in a function number
  // are dropped (F012 is F12). A lone "f" is the character f, not a function key.
  const ParseCase cases[] = {
      {"q", "q", combo(Key::character(U'q'))},
      {"Q", "Q", combo(Key::character(U'Q'))},
      {"Ctrl+v", "Ctrl+v", combo(Key::character(U'v'), true)},
      {"ctrl + C", "Ctrl+C", combo(Key::character(U'C'), true)},
      {"c+ctrl", "Ctrl+c", combo(Key::character(U'c'), true)},
      {"CONTROL+Return", "Ctrl+Enter", combo(Key::named(KeyKind::Enter), true)},
      {"ctrl+ctrl+x", "Ctrl+x", combo(Key::character(U'x'), true)},
      {"shift+alt+ctrl+Delete", "Ctrl+Alt+Shift+Delete", combo(Key::named(KeyKind::Delete), true, true, true)},
      {"Shift+Tab", "Shift+Tab", combo(Key::named(KeyKind::Tab), false, false, true)},
      {"ESC", "Escape", combo(Key::named(KeyKind::Escape))},
      {"pgdn", "PageDown", combo(Key::named(KeyKind::PageDown))},
      {"PgUp", "PageUp", combo(Key::named(KeyKind::PageUp))},
      {"BS", "Backspace", combo(Key::named(KeyKind::Backspace))},
      {"del", "Delete", combo(Key::named(KeyKind::Delete))},
      {"INS", "Insert", combo(Key::named(KeyKind::Insert))},
      {"up", "Up", combo(Key::named(KeyKind::Up))},
      {"Home", "Home", combo(Key::named(KeyKind::Home))},
      {"space", "Space", combo(Key::character(U' '))},
      {"Ctrl+SPACE", "Ctrl+Space", combo(Key::character(U' '), true)},
      {"F1", "F1", combo(Key::function(1))},
      {"F012", "F12", combo(Key::function(12))},
      {"f12", "F12", combo(Key::function(12))},
      {"f", "f", combo(Key::character(U'f'))},
      {"?", "?", combo(Key::character(U'?'))},
      {"ctrl+é", "Ctrl+é", combo(Key::character(U'é'), true)},
      // Unicode white space is trimmed; full-width/ideographic spaces included.
      {"\u3000ctrl\u00a0+\u2003x\t", "Ctrl+x", combo(Key::character(U'x'), true)},
      // Unicode case mapping of modifier and key words: the Kelvin sign lower-cases to k.
      {"ALT+BAC\u212ASPACE", "Alt+Backspace", combo(Key::named(KeyKind::Backspace), false, true)},
  };
  for (const auto& c : cases) {
    auto parsed = KeyCombo::from_str(c.input);
    ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.input;
    EXPECT_EQ(parsed->to_string(), c.written) << c.input;
    // Every parsed combination writes a text that parses back to itself.
    EXPECT_EQ(KeyCombo::from_str(parsed->to_string()), *parsed) << c.input;
  }
}

TEST(KeyComboParse, RefusedTexts) {
  // In text, function keys run only from F1 to F12. An empty key part is "unknown key: " with
  // nothing after it, and modifiers alone give "no key specified". Two non-modifier parts,
  // including an unknown word such as cmd or a lone "+", give "multiple keys specified" with the
  // whole input repeated unchanged, white space included.
  const std::pair<std::string, std::string> cases[] = {
      {"F13", "unknown key: F13"},
      {"F0", "unknown key: F0"},
      {"F256", "unknown key: F256"},
      {"ctrl+ F13 ", "unknown key: F13"},
      {"", "unknown key: "},
      {"ctrl+", "unknown key: "},
      {"ctrl", "no key specified"},
      {"ctrl+shift", "no key specified"},
      {"a+b", "multiple keys specified: a+b"},
      {"+", "multiple keys specified: +"},
      {"cmd+c", "multiple keys specified: cmd+c"},
      {" a + b ", "multiple keys specified:  a + b "},
      {"F13+a", "multiple keys specified: F13+a"},
      {"Enterr", "unknown key: Enterr"},
      // Full lower-casing: İ becomes "i" + combining dot, so this is not "ins".
      {"\u0130NS", "unknown key: \u0130NS"},
      {"ab", "unknown key: ab"},
  };
  for (const auto& [input, message] : cases) {
    auto parsed = KeyCombo::from_str(input);
    ASSERT_FALSE(parsed.has_value()) << input;
    EXPECT_EQ(parsed.error(), message) << input;
  }
}

TEST(KeyComboEvent, ConvertsSupportedCodesAndKeepsCaseAndFlags) {
  // Converting an event keeps the character's case and the shift flag, unlike matching.
  auto shift_a = KeyCombo::from_event(KeyEvent::character(U'A', false, false, true));
  ASSERT_TRUE(shift_a);
  EXPECT_EQ(*shift_a, combo(Key::character(U'A'), false, false, true));
  EXPECT_EQ(shift_a->to_string(), "Shift+A");

  // F13 cannot be parsed from text, but an F13 event converts and writes as "F13".
  KeyEvent f13 = KeyEvent::code_only(KeyCode::F);
  f13.number = 13;
  ASSERT_TRUE(KeyCombo::from_event(f13));
  EXPECT_EQ(KeyCombo::from_event(f13)->to_string(), "F13");

  EXPECT_EQ(KeyCombo::from_event(KeyEvent::code_only(KeyCode::Escape, true))->to_string(), "Ctrl+Escape");
  // BackTab, Null and Other have no KeyCombo form, so from_event returns nothing for them.
  EXPECT_FALSE(KeyCombo::from_event(KeyEvent::code_only(KeyCode::BackTab, false, false, true)));
  EXPECT_FALSE(KeyCombo::from_event(KeyEvent::code_only(KeyCode::Null)));
  EXPECT_FALSE(KeyCombo::from_event(KeyEvent::code_only(KeyCode::Other)));
}

TEST(KeyComboMatch, CharactersFoldAsciiAndIgnoreShift) {
  // Character matching folds only A-Z and ignores the event's shift flag, but ctrl and alt must
  // agree.
  auto ctrl_C = *KeyCombo::from_str("ctrl + C");
  EXPECT_TRUE(ctrl_C.matches(KeyEvent::character(U'c', true)));
  EXPECT_TRUE(ctrl_C.matches(KeyEvent::character(U'C', true, false, true)));
  EXPECT_FALSE(ctrl_C.matches(KeyEvent::character(U'c')));
  EXPECT_FALSE(ctrl_C.matches(KeyEvent::character(U'c', true, true)));

  auto q = KeyCombo::plain(U'q');
  EXPECT_TRUE(q.matches(KeyEvent::character(U'q', false, false, true)));
  EXPECT_TRUE(q.matches(KeyEvent::character(U'Q', false, false, true)));
  EXPECT_TRUE(KeyCombo::plain(U'Q').matches(KeyEvent::character(U'q')));
  // A ? typed with shift still matches a plain ? binding.
  EXPECT_TRUE(KeyCombo::plain(U'?').matches(KeyEvent::character(U'?', false, false, true)));
  // Only A-Z fold.
  EXPECT_FALSE(KeyCombo::plain(U'é').matches(KeyEvent::character(U'É')));

  // Further modifiers never prevent a match.
  KeyEvent with_super = KeyEvent::character(U'q');
  with_super.super_key = true;
  with_super.meta = true;
  EXPECT_TRUE(q.matches(with_super));
}

TEST(KeyComboMatch, NamedKeysCompareKindNumberAndAllFlags) {
  // For named keys the shift flag does count, so Enter does not match Shift+Enter.
  auto enter = *KeyCombo::from_str("Enter");
  EXPECT_TRUE(enter.matches(KeyEvent::code_only(KeyCode::Enter)));
  EXPECT_FALSE(enter.matches(KeyEvent::code_only(KeyCode::Enter, false, false, true)));
  // Shift+Tab arrives as back-tab, which converts to nothing.
  EXPECT_FALSE(KeyCombo::from_str("Shift+Tab")->matches(KeyEvent::code_only(KeyCode::BackTab, false, false, true)));

  KeyEvent f5 = KeyEvent::code_only(KeyCode::F);
  f5.number = 5;
  // Function-key events also compare their number, so F5 and F6 differ.
  KeyEvent f6 = f5;
  f6.number = 6;
  EXPECT_TRUE(KeyCombo::from_str("F5")->matches(f5));
  EXPECT_FALSE(KeyCombo::from_str("F5")->matches(f6));

  // A character event never matches a named binding, nor the reverse.
  EXPECT_FALSE(KeyCombo::from_str("Space")->matches(KeyEvent::code_only(KeyCode::Enter)));
  // A carriage-return character is a character event, not the Enter key.
  EXPECT_FALSE(enter.matches(KeyEvent::character(U'\r')));
  EXPECT_FALSE(KeyCombo::plain(U'q').matches(KeyEvent::code_only(KeyCode::Null)));
}

TEST(KeybindingsMigrate, MovesShowSeedOffTheSwapKeyOnce) {
  vorn_config::Keybindings k;
  // The default bindings need no change, so migrate returns false.
  EXPECT_FALSE(k.migrate());

  k.wallet_show_seed = KeyCombo::plain(U's');
  // Show-seed on s, with or without modifier flags, moves to plain x and swap becomes plain s; a
  // second call then reports nothing to do.
  EXPECT_TRUE(k.migrate());
  EXPECT_EQ(k.wallet_show_seed, KeyCombo::plain(U'x'));
  EXPECT_EQ(k.wallet_swap, KeyCombo::plain(U's'));
  EXPECT_FALSE(k.migrate());

  vorn_config::Keybindings flagged;
  flagged.wallet_show_seed = KeyCombo::with_ctrl(U's');
  EXPECT_TRUE(flagged.migrate());
  EXPECT_EQ(flagged.wallet_show_seed, KeyCombo::plain(U'x'));
  EXPECT_EQ(flagged.wallet_swap, KeyCombo::plain(U's'));

  vorn_config::Keybindings upper;
  upper.wallet_show_seed = KeyCombo::plain(U'S');
  // Upper-case S is left alone, so the migration compares the exact character rather than folding
  // case.
  EXPECT_FALSE(upper.migrate());
  EXPECT_EQ(upper.wallet_show_seed, KeyCombo::plain(U'S'));
}

}  // namespace
