/*
 * Checks the settings JSON reader and writer against a fixed text form: the compact line the
 * writer emits, which inputs read back as which settings, and the exact error text for each
 * refused input. Each test goes through settings_from_json and write_settings_json alone, and the
 * last checks that Config::settings_to_json wraps a writer failure in its own message. The error
 * texts pin both the wording and a one-based line and column, so a change to the reader's position
 * counting shows up here.
 */
#include <gtest/gtest.h>

#include "config/config.hpp"

namespace {

using vorn_config::LogLevel;
using vorn_config::Settings;
using vorn_config::ThemeFlavor;

// Every field is written in declaration order with no spaces, and an unset optional is written as
// null rather than left out; the array-form tests below rely on this same order.
constexpr const char* kDefaultSettingsJson =
    R"({"vim_mode":false,"log_level":"info","log_to_file":true,"log_file_path":null,"log_max_size_mb":0,)"
    R"("max_log_entries":10000,"hide_balance":false,"show_dashboard_animation":true,"theme":"mocha",)"
    R"("relay_enabled":false,"relay_url":null,"relay_code":null,"relay_secret":null})";

// A successful parse becomes a placeholder text, so EXPECT_EQ against the expected error prints
// something readable instead of failing on an empty optional.
std::string settings_error(std::string_view text) {
  auto r = vorn_config::settings_from_json(text);
  return r ? std::string("<read fine>") : r.error().to_string();
}

TEST(SettingsJson, DefaultIsWrittenAsOneCompactLine) {
  EXPECT_EQ(vorn_config::write_settings_json(Settings{}), kDefaultSettingsJson);
}

TEST(SettingsJson, EmptyObjectAndEmptyArrayGiveDefaults) {
  // An object with no keys, an empty array, surrounding whitespace and the full default text must
  // all give the same defaults.
  for (const char* text : {"{}", "[]", " \n{ }\t", kDefaultSettingsJson}) {
    auto s = vorn_config::settings_from_json(text);
    ASSERT_TRUE(s) << text << ": " << s.error().to_string();
    EXPECT_EQ(*s, Settings{}) << text;
  }
}

TEST(SettingsJson, EveryFieldRoundTripsIncludingEmptyAndEscapedTexts) {
  Settings s;
  s.vim_mode = true;
  s.log_level = LogLevel::Off;
  s.log_to_file = false;
  s.log_file_path = std::filesystem::path("/tmp/a \"b\"\\c.log");
  s.log_max_size_mb = 4294967295u;
  s.max_log_entries = 18446744073709551615ull;
  s.hide_balance = true;
  s.show_dashboard_animation = false;
  s.theme = ThemeFlavor::Frappe;
  s.relay_enabled = true;
  s.relay_url = "";
  s.relay_code = "ctl\x01\x1f\b\t\n\f\r é/\x7f";
  s.relay_secret = "s3cret";
  auto text = vorn_config::write_settings_json(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"vim_mode":true,"log_level":"off","log_to_file":false,"log_file_path":"/tmp/a \"b\"\\c.log",)"
            R"("log_max_size_mb":4294967295,"max_log_entries":18446744073709551615,"hide_balance":true,)"
            R"("show_dashboard_animation":false,"theme":"frappe","relay_enabled":true,"relay_url":"",)"
            "\"relay_code\":\"ctl\\u0001\\u001f\\b\\t\\n\\f\\r \xc3\xa9/\x7f\",\"relay_secret\":\"s3cret\"}");
  auto back = vorn_config::settings_from_json(*text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, s);
}

TEST(SettingsJson, EnumerationsTakeOnlyTheirTextForms) {
  // A variant may also be given as an object with a single key set to null, as well as a plain
  // string.
  auto obj = vorn_config::settings_from_json(R"({"log_level":{"debug":null},"theme":{"latte":null}})");
  ASSERT_TRUE(obj) << obj.error().to_string();
  EXPECT_EQ(obj->log_level, LogLevel::Debug);
  EXPECT_EQ(obj->theme, ThemeFlavor::Latte);
  const char* levels[] = {"debug", "info", "warn", "error", "off"};
  for (int i = 0; i < 5; ++i) {
    auto s = vorn_config::settings_from_json(std::string(R"({"log_level":")") + levels[i] + "\"}");
    ASSERT_TRUE(s);
    // The cast assumes LogLevel's enumerators run in the same order as `levels`, starting at 0.
    EXPECT_EQ(s->log_level, static_cast<LogLevel>(i));
    // display_form is the capitalised name, so only its length is compared with the text form
    // here; the two exact checks follow.
    EXPECT_EQ(vorn_config::display_form(s->log_level).size(), std::string_view(levels[i]).size());
  }
  EXPECT_EQ(vorn_config::display_form(ThemeFlavor::Macchiato), "Macchiato");
  EXPECT_EQ(vorn_config::display_form(LogLevel::Warn), "Warn");
}

TEST(SettingsJson, OptionalTextsNullMissingAndEmpty) {
  // null and a missing key both leave the optional empty, but an empty string is kept as a present
  // value and written back as "".
  auto a = vorn_config::settings_from_json(R"({"relay_url":null})");
  auto b = vorn_config::settings_from_json(R"({})");
  auto c = vorn_config::settings_from_json(R"({"relay_url":"","log_file_path":""})");
  ASSERT_TRUE(a && b && c);
  EXPECT_FALSE(a->relay_url);
  EXPECT_FALSE(b->relay_url);
  ASSERT_TRUE(c->relay_url);
  EXPECT_EQ(*c->relay_url, "");
  ASSERT_TRUE(c->log_file_path);
  EXPECT_NE(vorn_config::write_settings_json(*c)->find(R"("log_file_path":"")"), std::string::npos);
  EXPECT_NE(vorn_config::write_settings_json(*c)->find(R"("relay_url":"")"), std::string::npos);
}

TEST(SettingsJson, ArrayFormFillsFieldsInOrder) {
  // The array form fills fields by position, and any fields after the last element keep their
  // defaults.
  auto s = vorn_config::settings_from_json(R"([true,"warn"])");
  ASSERT_TRUE(s) << s.error().to_string();
  Settings expected;
  expected.vim_mode = true;
  expected.log_level = LogLevel::Warn;
  EXPECT_EQ(*s, expected);
}

TEST(SettingsJson, UnknownKeysAreSkippedWhateverTheirValue) {
  // Unknown keys are skipped whatever their value, however deeply nested. "theme_name" is one of
  // them, so the theme stays at its default.
  auto s = vorn_config::settings_from_json(
      R"({"x":{"deep":[1,{"y":null}]},"hide_balance":true,"z":[],"theme_name":"Mocha","w":null})");
  ASSERT_TRUE(s) << s.error().to_string();
  Settings expected;
  expected.hide_balance = true;
  EXPECT_EQ(*s, expected);
}

TEST(SettingsJson, LimitsAreAcceptedAtTheEdge) {
  auto s = vorn_config::settings_from_json(R"({"log_max_size_mb":4294967295,"max_log_entries":18446744073709551615})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->log_max_size_mb, 4294967295u);
  EXPECT_EQ(s->max_log_entries, 18446744073709551615ull);
}

TEST(SettingsJson, StrictnessErrors) {
  // The column is the last character read when the error is found. In {"vim_mode":null} the null
  // ends at column 16, and a single-digit `1` sits at 13. The 14-element array is one longer than
  // Settings has fields. In {}{} the second brace is column 3, and empty input reports column 0.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"vim_mode":null})", "invalid type: null, expected a boolean at line 1 column 16"},
      {R"({"vim_mode":1})", "invalid type: integer `1`, expected a boolean at line 1 column 13"},
      {R"({"log_max_size_mb":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {R"({"log_max_size_mb":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"log_max_size_mb":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
      {R"({"log_max_size_mb":"5"})", "invalid type: string \"5\", expected u32 at line 1 column 22"},
      {R"({"max_log_entries":null})", "invalid type: null, expected u64 at line 1 column 23"},
      {R"({"log_level":"Info"})",
       "unknown variant `Info`, expected one of `debug`, `info`, `warn`, `error`, `off` at line 1 column 19"},
      {R"({"log_level":"INFO"})",
       "unknown variant `INFO`, expected one of `debug`, `info`, `warn`, `error`, `off` at line 1 column 19"},
      {R"({"theme":"Mocha"})",
       "unknown variant `Mocha`, expected one of `mocha`, `latte`, `macchiato`, `frappe` at line 1 column 16"},
      {R"({"relay_url":5})", "invalid type: integer `5`, expected a string at line 1 column 14"},
      {R"({"hide_balance":true,"hide_balance":false})", "duplicate field `hide_balance` at line 1 column 35"},
      {R"([false,"info",true,null,0,10000,false,true,"mocha",false,null,null,null,null])",
       "trailing characters at line 1 column 73"},
      {R"("settings")", "invalid type: string \"settings\", expected struct Settings at line 1 column 10"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(settings_error(text), message) << text;
}

TEST(SettingsJson, IntegerBeyondU64IsRefused) {
  // 2^64 no longer fits u64, so the reader takes it as a floating point number. The error is then
  // "invalid type" rather than "invalid value", and the float's printed digits are not pinned.
  auto e = settings_error(R"({"max_log_entries":18446744073709551616})");
  EXPECT_TRUE(e.starts_with("invalid type: floating point `")) << e;
  EXPECT_TRUE(e.ends_with("`, expected u64 at line 1 column 39")) << e;
}

TEST(SettingsJson, UnwritablePathFailsWithJsonSerialize) {
  vorn_config::Config c;
  // Byte 0xff on its own is not valid UTF-8, so the path cannot become a JSON string, and the
  // writer's failure is reported under the Config prefix.
  c.settings.log_file_path = std::filesystem::path(std::string("/tmp/\xff.log"));
  auto r = vorn_config::Config::settings_to_json(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "failed to serialize config to JSON: path contains invalid UTF-8 characters");
}

}  // namespace

namespace {

TEST(SettingsJson, EnumerationObjectFormErrors) {
  // In the object form the variant name is still case-sensitive and the value must be null (the
  // "unit" in the message). A bare number is neither a string nor an object, so it is refused at
  // its first character, column 14.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"log_level":{"Info":null}})",
       "unknown variant `Info`, expected one of `debug`, `info`, `warn`, `error`, `off` at line 1 column 20"},
      {R"({"log_level":{"info":1}})", "invalid type: integer `1`, expected unit at line 1 column 22"},
      {R"({"log_level":5})", "expected value at line 1 column 14"},
  };
  for (const auto& [text, message] : cases) {
    auto r = vorn_config::settings_from_json(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().to_string(), message) << text;
  }
}

}  // namespace
