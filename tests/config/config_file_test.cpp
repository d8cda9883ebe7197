/*
 * Tests reading and writing config.toml in a config directory through two readers.
 * BootstrapConfig::load looks only at the top-level db_path key, while Config::load reads the
 * keybindings, settings and wallet tables into a Config and ignores db_path. The fixture gives
 * each test a fresh temporary root, and the config directory exists only once a test writes into
 * it. Cases cover legacy layouts, array forms, type errors named by key path, text refused with
 * file, line and column, read failures, symlinks, and how save creates private directories and
 * files and escapes the path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "../support/scoped_env.hpp"
#include "config/config.hpp"
#include "config/private_file.hpp"

namespace {

using vorn_config::BootstrapConfig;
using vorn_config::Config;
using vorn_config::ConfigError;

class ConfigFile : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the template is a mutable std::string passed through
  // data(); a null result fails the test before any path is used.
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "vorn-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    // dir_ is only a path here and does not exist until write or save creates it, which the
    // missing-file test relies on.
    dir_ = root_ / "cfg";
  }
  // remove_all also deletes whatever save or the symlink test left under the root.
  void TearDown() override { std::filesystem::remove_all(root_); }

  void write(const std::string& text) {
    std::filesystem::create_directories(dir_);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the next load.
    std::ofstream(dir_ / "config.toml") << text;
  }
  std::string contents() {
    std::ifstream in(dir_ / "config.toml");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  unsigned mode(const std::filesystem::path& p) {
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
    return st.st_mode & 07777;
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

// Old layout with inline and nested tables, an empty relay_url and an empty theme flavor table. It
// is used to check that Config reads every field and that BootstrapConfig finds no db_path in it.
constexpr const char* kLegacy = R"(
[keybindings]
quit = "Ctrl+q"
wallet_show_seed = "s"

[settings]
vim_mode = true
log_level = "debug"
log_file_path = "/var/log/v.log"
max_log_entries = 50
theme = { frappe = {} }
relay_url = ""

[wallet]
default_unlock_timeout_secs = 0
bitcoin = { rpc_url = "http://btc" }
display = {}

[wallet.solana]
network = "mainnet"
custom_rpc_url = "http://c"

[wallet.solana.overrides]
mainnet_rpc_url = "http://m"
)";

// With no file at all both loaders succeed: no db_path and the default Config.
TEST_F(ConfigFile, MissingFileGivesNoDbPathAndDefaultConfig) {
  auto b = BootstrapConfig::load(dir_);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->db_path);
  auto c = Config::load(dir_);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, Config::defaults());
}

TEST_F(ConfigFile, LegacyFileIsReadWholeAndIgnoredByBootstrap) {
  write(kLegacy);
  auto b = BootstrapConfig::load(dir_);
  ASSERT_TRUE(b) << b.error().to_string();
  EXPECT_FALSE(b->db_path);

  auto c = Config::load(dir_);
  ASSERT_TRUE(c) << c.error().to_string();
  Config expected;
  expected.keybindings.quit = vorn_config::KeyCombo::with_ctrl(U'q');
  expected.keybindings.wallet_show_seed = vorn_config::KeyCombo::plain(U's');
  expected.settings.vim_mode = true;
  expected.settings.log_level = vorn_config::LogLevel::Debug;
  expected.settings.log_file_path = std::filesystem::path("/var/log/v.log");
  expected.settings.max_log_entries = 50;
  expected.settings.theme = vorn_config::ThemeFlavor::Frappe;
  expected.settings.relay_url = "";
  expected.wallet.default_unlock_timeout_secs = 0;
  expected.wallet.bitcoin.rpc_url = "http://btc";
  expected.wallet.solana.network = vorn_config::SolanaNetwork::Mainnet;
  expected.wallet.solana.custom_rpc_url = "http://c";
  expected.wallet.solana.overrides.mainnet_rpc_url = "http://m";
  EXPECT_EQ(*c, expected);
  // The old show-seed/swap clash is then resolved by the migration.
  EXPECT_TRUE(c->keybindings.migrate());
}

TEST_F(ConfigFile, LegacyArraysIgnoreSurplusValues) {
  // Whole tables given as positional arrays; values past the known fields, such as "extra1" or
  // "surplus", are dropped rather than refused.
  write(R"(
settings = [true, "warn"]
keybindings = ["x","y","n","d","n","i","d","x","r","t","s","b","a","m","p","h","o","z","c","Ctrl+v","Ctrl+m",
               "Ctrl+b","Ctrl+p","?","h","e","w","r","f","p","d","extra1","extra2"]
[wallet]
solana = ["testnet", "http://c", "", "", {}, "j", "r", "surplus"]
bitcoin = ["http://b", "surplus"]
display = [false, true]
)");
  auto c = Config::load(dir_);
  ASSERT_TRUE(c) << c.error().to_string();
  EXPECT_TRUE(c->settings.vim_mode);
  EXPECT_EQ(c->settings.log_level, vorn_config::LogLevel::Warn);
  EXPECT_EQ(c->keybindings.quit, vorn_config::KeyCombo::plain(U'x'));
  EXPECT_EQ(c->wallet.solana.network, vorn_config::SolanaNetwork::Testnet);
  // The seventh solana element fills raydium_api_key, so positions follow field order.
  EXPECT_EQ(c->wallet.solana.raydium_api_key, std::optional<std::string>("r"));
  EXPECT_EQ(c->wallet.bitcoin.rpc_url, "http://b");
  // The first display element sets show_usd_value.
  EXPECT_FALSE(c->wallet.display.show_usd_value);
}

TEST_F(ConfigFile, OnlySettingsTableKeepsOtherDefaults) {
  // A partial file changes only the keys it names; every other field keeps Config's default.
  write("[settings]\nhide_balance = true\n");
  auto c = Config::load(dir_);
  ASSERT_TRUE(c);
  Config expected;
  expected.settings.hide_balance = true;
  EXPECT_EQ(*c, expected);
}

TEST_F(ConfigFile, WrongTypesFailOnlyTheReaderThatKnowsTheKey) {
  // Each text is valid TOML holding one wrongly typed or unknown value. The message names the
  // value, the expected type or variants, and the dotted key path. For example, 4294967296 is
  // 2^32, one past the u32 range, and log_level variants are lower-case only, so "Info" is
  // unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"[settings]\nvim_mode = \"yes\"\n", "invalid type: string \"yes\", expected a boolean for key `settings.vim_mode`"},
      {"[settings]\nlog_max_size_mb = 4294967296\n",
       "invalid value: integer `4294967296`, expected u32 for key `settings.log_max_size_mb`"},
      {"[settings]\nlog_level = \"Info\"\n",
       "unknown variant `Info`, expected one of `debug`, `info`, `warn`, `error`, `off` for key `settings.log_level`"},
      {"[keybindings]\nquit = \"F13\"\n", "invalid key combo: unknown key: F13 for key `keybindings.quit`"},
      {"[wallet.bitcoin]\n", "missing field `rpc_url` for key `wallet.bitcoin`"},
      {"[wallet]\nbitcoin = []\n", "invalid length 0, expected struct NetworkRpc with 1 element for key `wallet.bitcoin`"},
      {"[wallet]\ndefault_unlock_timeout_secs = -1\n",
       "invalid value: integer `-1`, expected u64 for key `wallet.default_unlock_timeout_secs`"},
      {"wallet = 5\n", "invalid type: integer `5`, expected struct WalletConfig for key `wallet`"},
      {"[wallet]\ndisplay = true\n", "invalid type: boolean `true`, expected struct WalletDisplay for key `wallet.display`"},
      {"[wallet.solana]\nnetwork = \"dev\"\n",
       "unknown variant `dev`, expected one of `devnet`, `testnet`, `mainnet`, `custom` for key `wallet.solana.network`"},
  };
  for (const auto& [text, detail] : cases) {
    write(text);
    // BootstrapConfig only reads db_path, so these files still load for it.
    EXPECT_TRUE(BootstrapConfig::load(dir_)) << text;
    auto c = Config::load(dir_);
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(c.error().kind, ConfigError::Kind::Parse);
    EXPECT_EQ(c.error().to_string(), std::string("failed to parse config: ") + detail) << text;
  }
}

TEST_F(ConfigFile, SyntaxErrorFailsBothReadersWithParse) {
  // The unclosed table header is a TOML syntax error, so it fails both readers, since each parses
  // the whole document.
  write("[settings\nvim_mode = true\n");
  auto b = BootstrapConfig::load(dir_);
  auto c = Config::load(dir_);
  ASSERT_FALSE(b);
  ASSERT_FALSE(c);
  EXPECT_EQ(b.error().kind, ConfigError::Kind::Parse);
  EXPECT_EQ(c.error().kind, ConfigError::Kind::Parse);
  EXPECT_NE(b.error().to_string().find("failed to parse config: TOML parse error at line 1"), std::string::npos)
      << b.error().to_string();
}

TEST_F(ConfigFile, BootstrapDbPathMustBeAString) {
  // BootstrapConfig refuses a db_path that is not a string and names the key.
  write("db_path = 5\n");
  auto b = BootstrapConfig::load(dir_);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().to_string(), "failed to parse config: invalid type: integer `5`, expected a string for key `db_path`");
  // Config::load ignores db_path.
  EXPECT_TRUE(Config::load(dir_));
}

TEST_F(ConfigFile, UnreadableFilesAreReadErrors) {
  // A directory where the file belongs makes the read itself fail; the error carries the OS
  // message and error number.
  std::filesystem::create_directories(dir_ / "config.toml");
  auto b = BootstrapConfig::load(dir_);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ConfigError::Kind::Read);
  EXPECT_EQ(b.error().to_string(), "failed to read config file: Is a directory (os error 21)");
  std::filesystem::remove(dir_ / "config.toml");

  // A db_path value that is not valid UTF-8 makes Config::load fail with kind Read rather than
  // Parse, although Config ignores db_path.
  write("db_path = \"\xff\"\n");
  auto bad = Config::load(dir_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ConfigError::Kind::Read);
}

TEST_F(ConfigFile, SymlinkedFileIsNotFollowed) {
  std::filesystem::create_directories(dir_);
  std::ofstream(root_ / "elsewhere.toml") << "db_path = \"/x\"\n";
  // config.toml is a link to a file outside the directory; loading refuses to follow it and
  // reports a read error.
  std::filesystem::create_symlink(root_ / "elsewhere.toml", dir_ / "config.toml");
  auto b = BootstrapConfig::load(dir_);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ConfigError::Kind::Read);

  // Saving replaces the link itself, never the file it points to.
  ASSERT_TRUE(BootstrapConfig{}.save(dir_));
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "config.toml"));
  std::ifstream in(root_ / "elsewhere.toml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "db_path = \"/x\"\n");
}

TEST_F(ConfigFile, SaveCreatesPrivateDirectoryAndFile) {
  auto nested = dir_ / "a" / "b";
  // Save creates each missing directory with mode 0700 and the file with 0600; a BootstrapConfig
  // with no db_path writes an empty file.
  ASSERT_TRUE(BootstrapConfig{}.save(nested));
  EXPECT_EQ(mode(nested / "config.toml"), 0600u);
  EXPECT_EQ(mode(nested), 0700u);
  EXPECT_EQ(std::filesystem::file_size(nested / "config.toml"), 0u);

  // Quotes and a backslash in the path check escaping: each is written with a preceding backslash
  // inside a TOML basic string, and loading gives back the same path.
  BootstrapConfig with{std::filesystem::path("/data/my \"vorn\"\\x.db")};
  ASSERT_TRUE(with.save(nested));
  std::ifstream in(nested / "config.toml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "db_path = \"/data/my \\\"vorn\\\"\\\\x.db\"\n");
  EXPECT_EQ(mode(nested / "config.toml"), 0600u);
  EXPECT_EQ(BootstrapConfig::load(nested), with);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested), {}), 1);
}

TEST_F(ConfigFile, SaveIsPrivateEvenWithAPermissiveUmask) {
  // With a zero umask nothing masks the creation modes, so the strict 0600 and 0700 must come from
  // save itself. The old mask is restored before any assertion can return early.
  mode_t old = ::umask(0);
  auto r = BootstrapConfig{std::filesystem::path("x.db")}.save(dir_);
  ::umask(old);
  ASSERT_TRUE(r);
  EXPECT_EQ(mode(dir_ / "config.toml"), 0600u);
  EXPECT_EQ(mode(dir_), 0700u);
}

TEST_F(ConfigFile, SaveReplacesLegacyContent) {
  write(kLegacy);
  // Save writes the file from BootstrapConfig alone, so the legacy tables are discarded and Config
  // then loads defaults.
  ASSERT_TRUE(BootstrapConfig{}.save(dir_));
  EXPECT_EQ(contents(), "");
  EXPECT_EQ(Config::load(dir_), Config::defaults());
}

TEST_F(ConfigFile, SaveFailuresAreReported) {
  std::filesystem::create_directories(root_);
  std::ofstream(root_ / "file") << "x";
  // A regular file in the middle of the target path stops directory creation, which is reported
  // with kind Read.
  auto r = BootstrapConfig{}.save(root_ / "file" / "sub");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ConfigError::Kind::Read);

  // A path byte that is not valid UTF-8 cannot go into TOML text and fails as a serialize error.
  auto bad = BootstrapConfig{std::filesystem::path(std::string("/tmp/\xff"))}.save(dir_);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "failed to serialize config: path contains invalid UTF-8 characters");
}

TEST(ConfigDir, OverrideIsUsedUnchangedAndAnEmptyVariableMeansTheWorkingDirectory) {
  // An explicit directory is returned unchanged, even a relative one.
  EXPECT_EQ(Config::config_dir(std::filesystem::path("rel")), std::filesystem::path("rel"));
  vorn_test::ScopedEnv env;
  env.set("VORN_CONFIG_DIR", "");
  auto empty = Config::config_dir(std::nullopt);
  // --config-dir wins over the variable.
  auto overridden = Config::config_dir(std::filesystem::path("/o"));
  ASSERT_TRUE(empty && overridden);
  // An empty VORN_CONFIG_DIR yields an empty path, meaning the working directory.
  EXPECT_EQ(*empty, std::filesystem::path(""));
  EXPECT_EQ(*overridden, std::filesystem::path("/o"));
}

}  // namespace

// Declared after the anonymous namespace closes; ConfigFile is still visible because names in an
// unnamed namespace are usable throughout this file.
TEST_F(ConfigFile, TextTheTomlLibraryCannotReadSafelyIsRefusedNamingFileAndLine) {
  const std::string file = (dir_ / "config.toml").string();
  struct Case {
    std::string text;
    std::string detail;  // after "failed to parse config: TOML parse error at "
  };
  const Case cases[] = {
      {"\xd0\xbc", "line 1, column 1 of " + file + ": a character beyond ASCII outside a string or comment"},
      {"# ok\n\xc3\xa9 = 1\n", "line 2, column 1 of " + file + ": a character beyond ASCII outside a string or comment"},
      {"a = 1\xd0\xbc\n", "line 1, column 6 of " + file + ": a character beyond ASCII outside a string or comment"},
      {"[\n", "line 1, column 1 of " + file + ": a table header without a name"},
      {"a = 1\n[[ \n", "line 2, column 1 of " + file + ": a table header without a name"},
      {"s = \"\"\"x\\\n   \xd0\xbc\"\"\"\n",
       "line 2, column 4 of " + file + ": a character beyond ASCII right after a line-ending backslash"},
      {"s = \"x\\\xc3\xa9\"\n", "line 1, column 8 of " + file + ": a character beyond ASCII after a backslash in a string"},
      {"[settings]\nhide_balances = [}}]\n", "line 2, column 18 of " + file + ": a '}' inside an array"},
      {"a = { b = [1, }\n", "line 1, column 15 of " + file + ": a '}' inside an array"},
      {"e=1'\xef\xbb\x9fN\n", "line 1, column 5 of " + file + ": a character beyond ASCII outside a string or comment"},
      {"t=22:2\"2\"[\"\xef\xbb\x88\"\n", "line 1, column 12 of " + file + ": a character beyond ASCII outside a string or comment"},
  };
  for (const auto& c : cases) {
    write(c.text);
    auto b = BootstrapConfig::load(dir_);
    auto l = Config::load(dir_);
    ASSERT_FALSE(b) << c.text;
    ASSERT_FALSE(l) << c.text;
    EXPECT_EQ(b.error().to_string(), "failed to parse config: TOML parse error at " + c.detail) << c.text;
    EXPECT_EQ(l.error().to_string(), "failed to parse config: TOML parse error at " + c.detail) << c.text;
  }
  // The library's own syntax errors name the file too.
  write("a = \n");
  auto syntax = BootstrapConfig::load(dir_);
  ASSERT_FALSE(syntax);
  EXPECT_TRUE(syntax.error().to_string().starts_with("failed to parse config: TOML parse error at line 1, column "))
      << syntax.error().to_string();
  EXPECT_NE(syntax.error().to_string().find(" of " + file + ": "), std::string::npos) << syntax.error().to_string();
}

TEST_F(ConfigFile, CharactersBeyondAsciiInStringsAndCommentsStillRead) {
  // Non-ASCII letters in a comment, a quoted table name, literal and multi-line strings, and the
  // db_path value itself are all accepted.
  const std::string path = "/home/Jos\xc3\xa9/\xd0\xbc\xd0\xbe\xd0\xb9 \xe3\x80\x81.db";
  write("# \xd0\xba\xd0\xbe\xd0\xbd\xd1\x84\xd0\xb8\xd0\xb3 \xc2\xa1\n[\"t\xc3\xa9\"]\nx = '''\xd0\xbc'''\n"
        "y = \"\"\"\n\xd0\xbc\\\"\xd0\xbc\"\"\"\n[z]\n[[w]]\n");
  EXPECT_TRUE(BootstrapConfig::load(dir_));
  write("db_path = \"" + path + "\" # \xd0\xbc\n");
  auto b = BootstrapConfig::load(dir_);
  ASSERT_TRUE(b) << b.error().to_string();
  // The path comes back byte for byte, and the trailing comment is ignored.
  EXPECT_EQ(b->db_path, std::filesystem::path(path));
}
