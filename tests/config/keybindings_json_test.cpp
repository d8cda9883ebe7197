/*
 * Checks that keybindings survive a round trip through JSON: writing the defaults gives one fixed
 * object in field order, and reading accepts an object keyed by action or an array filled by
 * position. Unknown keys are skipped, and actions left out keep their defaults. Every error is
 * compared as full text, including the line and column, which point at the last character of the
 * offending token.
 */
#include <gtest/gtest.h>

#include "config/keybindings.hpp"

namespace {

using vorn_config::KeyCombo;
using vorn_config::Keybindings;

// The expected output of writing the defaults. Letters repeat across actions, such as "d" for
// delete_request, wallet_delete and dapp_disconnect, and this still reads back to the defaults.
constexpr const char* kDefaultKeybindingsJson =
    R"({"quit":"q","approve":"y","deny":"n","delete_request":"d","wallet_create":"n","wallet_import":"i",)"
    R"("wallet_delete":"d","wallet_show_seed":"x","wallet_receive":"r","wallet_transfer":"t","wallet_swap":"s",)"
    R"("wallet_refresh_balance":"b","wallet_airdrop":"a","wallet_rename":"m","wallet_pin":"p",)"
    R"("wallet_history":"h","wallet_toggle_tokens":"o","wallet_close_empty":"z","clipboard_copy":"c",)"
    R"("clipboard_paste":"Ctrl+v","toggle_sidebar":"Ctrl+m","collapse_sidebar":"Ctrl+b",)"
    R"("toggle_palette":"Ctrl+p","show_help":"?","toggle_balance_visibility":"h","explorer_url":"e",)"
    R"("toggle_wrap":"w","toggle_raw":"r","toggle_follow":"f","dapp_pair":"p","dapp_disconnect":"d"})";

// Returns a fixed marker when parsing succeeds, so input that is wrongly accepted fails the
// comparison instead of calling error() on a success.
std::string keybindings_error(std::string_view text) {
  auto r = vorn_config::keybindings_from_json(text);
  return r ? std::string("<read fine>") : r.error().to_string();
}

TEST(KeybindingsJson, DefaultsAreWrittenInDeclarationOrder) {
  EXPECT_EQ(vorn_config::write_keybindings_json(Keybindings{}), kDefaultKeybindingsJson);
  EXPECT_EQ(vorn_config::kKeybindingFields.size(), 31u);
}

TEST(KeybindingsJson, DefaultsReadBackAndEmptyFormsGiveDefaults) {
  // "{}" and "[]" name no action, so every field keeps its default.
  for (const char* text : {kDefaultKeybindingsJson, "{}", "[]"}) {
    auto k = vorn_config::keybindings_from_json(text);
    ASSERT_TRUE(k) << text << ": " << k.error().to_string();
    EXPECT_EQ(*k, Keybindings{}) << text;
  }
}

TEST(KeybindingsJson, SomeActionsSetAndUnknownKeysIgnored) {
  // The spaces around F1 are trimmed, since the result must equal from_str("F1").
  auto k = vorn_config::keybindings_from_json(R"({"quit":"Ctrl+q","foo":"bar","show_help":" F1 "})");
  ASSERT_TRUE(k) << k.error().to_string();
  Keybindings expected;
  expected.quit = KeyCombo::with_ctrl(U'q');
  expected.show_help = *KeyCombo::from_str("F1");
  EXPECT_EQ(*k, expected);
  EXPECT_NE(vorn_config::write_keybindings_json(*k).find(R"("quit":"Ctrl+q")"), std::string::npos);
}

TEST(KeybindingsJson, ArrayFormTakesActionsInOrder) {
  // Array items go to fields by position: the first to quit, the second to approve.
  auto k = vorn_config::keybindings_from_json(R"(["Q","Alt+y"])");
  ASSERT_TRUE(k) << k.error().to_string();
  Keybindings expected;
  expected.quit = KeyCombo::plain(U'Q');
  expected.approve = KeyCombo{vorn_config::Key::character(U'y'), false, true, false};
  EXPECT_EQ(*k, expected);
}

TEST(KeybindingsJson, StrictnessErrors) {
  std::string thirty_two = "[";
  // Builds 32 items, one more than the 31 fields. The 32nd item's opening quote sits at column
  // 126: '[' is column 1 and item i starts at column 4i+2.
  for (int i = 0; i < 32; ++i) thirty_two += std::string(i ? "," : "") + "\"q\"";
  thirty_two += "]";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"quit":"F13"})", "invalid key combo: unknown key: F13 at line 1 column 13"},
      {R"({"quit":"a+b"})", "invalid key combo: multiple keys specified: a+b at line 1 column 13"},
      {R"({"quit":"ctrl"})", "invalid key combo: no key specified at line 1 column 14"},
      {R"({"quit":7})", "invalid type: integer `7`, expected a string at line 1 column 9"},
      {R"({"quit":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"quit":"q","quit":"w"})", "duplicate field `quit` at line 1 column 18"},
      {thirty_two, "trailing characters at line 1 column 126"},
      {R"(true)", "invalid type: boolean `true`, expected struct Keybindings at line 1 column 4"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(keybindings_error(text), message) << text;
}

}  // namespace
