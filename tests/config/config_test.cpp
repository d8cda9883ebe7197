/*
 * Tests the JSON side of Config. settings_to_json, keybindings_to_json and wallet_config_to_json
 * each write one part as compact JSON, and from_json rebuilds a Config from the three texts in
 * that order. Cases check that empty objects give defaults, that written texts read back to an
 * equal Config and identical texts, which bad text decides the error, and the display and debug
 * forms of each ConfigError kind.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>

namespace {

using vorn_config::Config;
using vorn_config::ConfigError;

// Dereferences each result without checking, so it is used only on configs whose serialization has
// already succeeded.
std::string all_three(const Config& c) {
  return *Config::settings_to_json(c) + "|" + *Config::keybindings_to_json(c) + "|" + *Config::wallet_config_to_json(c);
}

TEST(ConfigJson, EmptyObjectsGiveTheDefaultConfiguration) {
  auto c = Config::from_json("{}", "{}", "{}");
  ASSERT_TRUE(c) << c.error().to_string();
  EXPECT_EQ(*c, Config::defaults());
}

TEST(ConfigJson, WrittenTextsReadBackAndHoldNoWhitespace) {
  Config c;
  c.settings.relay_url = "https://relay.example";
  c.keybindings.quit = *vorn_config::KeyCombo::from_str("Ctrl+Space");
  c.wallet.solana.overrides.devnet_rpc_url = "http://127.0.0.1:8899";
  // Both the defaults and a config with non-default strings, a named-key binding and an override
  // URL must round-trip.
  for (const Config& original : {Config::defaults(), c}) {
    auto s = Config::settings_to_json(original);
    auto k = Config::keybindings_to_json(original);
    auto w = Config::wallet_config_to_json(original);
    ASSERT_TRUE(s && k && w);
    for (const std::string* text : {&*s, &*k, &*w}) {
      // Outside string values: the only spaces in these texts are inside "Ctrl+Space"-free strings.
      EXPECT_EQ(text->find('\n'), std::string::npos);
      EXPECT_EQ(text->find(": "), std::string::npos);
      EXPECT_EQ(text->find(", "), std::string::npos);
    }
    auto back = Config::from_json(*s, *k, *w);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, original);
    // Writing the read-back config must also reproduce the exact texts, not just an equal Config.
    EXPECT_EQ(all_three(*back), all_three(original));
  }
}

TEST(ConfigJson, FirstFailingTextDecidesTheError) {
  struct Case {
    const char* settings;
    const char* keybindings;
    const char* wallet;
    const char* display;
  };
  // Texts are read in the order settings, keybindings, wallet, and the first failure gives the
  // message, with the JSON reader's line and column. In the last two rows, the later empty texts
  // are never reached: a null vim_mode is reported at column 16, and the bad key combo at column
  // 13.
  const Case cases[] = {
      {"", "{}", "{}", "failed to deserialize config from JSON: EOF while parsing a value at line 1 column 0"},
      {"{}", "", "{}", "failed to deserialize config from JSON: EOF while parsing a value at line 1 column 0"},
      {"{}", "{}", "{}{}", "failed to deserialize config from JSON: trailing characters at line 1 column 3"},
      {"{\"vim_mode\":null}", "", "",
       "failed to deserialize config from JSON: invalid type: null, expected a boolean at line 1 column 16"},
      {"{}", "{\"quit\":\"F13\"}", "",
       "failed to deserialize config from JSON: invalid key combo: unknown key: F13 at line 1 column 13"},
  };
  for (const auto& c : cases) {
    auto r = Config::from_json(c.settings, c.keybindings, c.wallet);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ConfigError::Kind::JsonDeserialize);
    EXPECT_EQ(r.error().to_string(), c.display);
  }
}

TEST(ConfigError, DisplayAndDebugTexts) {
  // Display text puts a fixed phrase per kind before the detail. Debug text is the kind name with
  // the detail quoted, escaping quotes and newlines as \" and \n, and NoConfigDir has no detail.
  // Read errors show the system message and errno, here ENOENT as 2.
  const std::tuple<ConfigError, const char*, const char*> cases[] = {
      {ConfigError::read(std::error_code(ENOENT, std::system_category())),
       "failed to read config file: No such file or directory (os error 2)",
       "Read(\"No such file or directory (os error 2)\")"},
      {ConfigError::parse("bad"), "failed to parse config: bad", "Parse(\"bad\")"},
      {ConfigError::serialize("worse"), "failed to serialize config: worse", "Serialize(\"worse\")"},
      {ConfigError::no_config_dir(), "failed to determine config directory", "NoConfigDir"},
      {ConfigError::json_serialize("w"), "failed to serialize config to JSON: w", "JsonSerialize(\"w\")"},
      {ConfigError::json_deserialize("say \"hi\"\n"), "failed to deserialize config from JSON: say \"hi\"\n",
       "JsonDeserialize(\"say \\\"hi\\\"\\n\")"},
  };
  for (const auto& [error, display, debug] : cases) {
    EXPECT_EQ(error.to_string(), display);
    EXPECT_EQ(error.debug(), debug);
  }
}

}  // namespace
