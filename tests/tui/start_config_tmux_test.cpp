// `vorn tui`'s start in tmux, as someone upgrading from an older release meets
// it: a legacy config.toml seeds the stored configuration once and is then
// rewritten as the bootstrap file, owner-only; a database the bootstrap file
// names is the one the interface opens; a stored settings text that cannot be
// read stops the start; a daemon serving another database is never used, at
// the start or on a later reconnection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "db/block_on.hpp"
#include "db/address_book_db.hpp"
#include "db/config_db.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "daemon_call.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"
#include "../support/damaged_page.hpp"
#include "../support/fixture_stop.hpp"

namespace start_config_tmux_test {
namespace {

namespace fs = std::filesystem;
using vorn_test::daemons_of;
using vorn_test::TmuxHarness;

constexpr auto kStartDeadline = std::chrono::seconds(30);

// A legacy file with a value in each of its three tables.
constexpr const char* kLegacy = R"([keybindings]
approve = "a"

[settings]
hide_balance = true
max_log_entries = 4321
theme = "latte"

[wallet]
default_unlock_timeout_secs = 120
)";

fs::path config_file(const TmuxHarness& h) { return h.root() / "config" / "config.toml"; }
fs::path default_db(const TmuxHarness& h) { return h.root() / "data" / "vorn.db"; }

void write_config(const TmuxHarness& h, const std::string& text) {
  std::ofstream(config_file(h)) << text;
  fs::permissions(config_file(h), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::others_read);
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) vorn_test::stop_test("no " + file.string());
  return st.st_mode & 07777;
}

// The configuration as the store keeps it: its three texts, in the writers' form.
vorn_db::ConfigRow texts_of(const vorn_config::Config& c) {
  auto s = vorn_config::Config::settings_to_json(c);
  auto k = vorn_config::Config::keybindings_to_json(c);
  auto w = vorn_config::Config::wallet_config_to_json(c);
  if (!s || !k || !w) vorn_test::stop_test("the configuration does not write");
  return vorn_db::ConfigRow{*s, *k, *w};
}

// The three texts one to a line, for comparing and showing.
std::string shown(const std::optional<vorn_db::ConfigRow>& row) {
  if (!row) return "no row";
  return row->settings_json + "\n" + row->keybindings_json + "\n" + row->wallet_config_json;
}

// The app_config row of the database file `db`; none when it has no row.
std::optional<vorn_db::ConfigRow> stored_config(const fs::path& db) {
  if (!fs::exists(db)) vorn_test::stop_test("no database at " + db.string());
  auto opened = vorn_db::block_on(vorn_db::RequestDb::open(db));
  if (!opened) vorn_test::stop_test("cannot open " + db.string() + ": " + opened.error().to_string());
  auto row = vorn_db::block_on(vorn_db::ConfigDb(opened->pool()).get_all());
  if (!row) vorn_test::stop_test("cannot read app_config: " + row.error().to_string());
  return *row;
}

class TuiStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxHarness::usable()) GTEST_SKIP() << "tmux or network namespaces not available";
  }

  // Runs the interface in `h` (with warnings on its standard error, and the
  // environment words `extra_env`) until it has drawn, quits it, and checks that it ended well. The first run starts the
  // tmux server, later ones run in its window again.
  static void run_once(TmuxHarness& h, bool first, const std::string& extra_env = "") {
    for (const char* file : {"rc", "pid", "stderr"}) fs::remove(h.out_dir() / file);
    const std::string script = h.vorn_script(vorn_test::vorn_executable(), "tui", "SPDLOG_LEVEL=warn " + extra_env);
    if (first) {
      ASSERT_TRUE(h.start(script));
    } else {
      h.respawn(script);
    }
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture() << stderr_of(h);
    h.literal("q");
    ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
    EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << stderr_of(h);
  }
  static std::string stderr_of(const TmuxHarness& h) { return TmuxHarness::read_file(h.out_dir() / "stderr"); }
};

TEST_F(TuiStart, ALegacyFileSeedsTheStoreOnceAndBecomesTheBootstrapFile) {
  const std::string warning = "Failed to load old TOML config, using defaults: failed to parse config: ";
  struct Case {
    const char* what;
    std::string legacy;
    bool readable;
  };
  const Case cases[] = {
      {"a legacy file", kLegacy, true},
      {"a legacy file with a value of the wrong type", "[settings]\nmax_log_entries = \"many\"\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxHarness h;
    write_config(h, c.legacy);
    // What the interface should store: the file's configuration, or the defaults.
    auto legacy = vorn_config::Config::load(config_file(h).parent_path());
    ASSERT_EQ(legacy.has_value(), c.readable);
    const vorn_db::ConfigRow expected = texts_of(c.readable ? *legacy : vorn_config::Config::defaults());
    if (c.readable) {
      EXPECT_NE(shown(expected), shown(texts_of(vorn_config::Config::defaults())));
      EXPECT_NE(expected.settings_json.find("\"max_log_entries\":4321"), std::string::npos) << expected.settings_json;
    }

    ASSERT_NO_FATAL_FAILURE(run_once(h, true));
    EXPECT_EQ(shown(stored_config(default_db(h))), shown(expected));
    // The legacy content is gone: the file is the bootstrap file, without a database path.
    EXPECT_EQ(file_text(config_file(h)), "");
    EXPECT_EQ(mode_of(config_file(h)), 0600u);
    EXPECT_EQ(stderr_of(h).find(warning) != std::string::npos, !c.readable) << stderr_of(h);

    // With the row stored, a legacy file is no longer read, nor rewritten.
    write_config(h, "[settings]\ntheme = \"frappe\"\n");
    ASSERT_NO_FATAL_FAILURE(run_once(h, false));
    EXPECT_EQ(shown(stored_config(default_db(h))), shown(expected));
    EXPECT_EQ(file_text(config_file(h)), "[settings]\ntheme = \"frappe\"\n");
  }
}

// The interface, and the daemon it starts, in places reached through the
// user's links (a linked home folder, a data and a socket directory that are
// links of the user's), and with /dev/null or /dev/stderr (sent to a file) as
// the activity log: it starts, serves and quits well, with the one database
// the links lead to.
TEST_F(TuiStart, StartsThroughTheUsersLinksAndWithAStreamAsTheLog) {
  struct Case {
    const char* what;
    std::string env;
    fs::path database;  // relative to the harness's root
  };
  const std::vector<Case> cases = {
      {"a home under a linked folder", "env -u VORN_DATA_DIR HOME=@/linked/home", "home/.local/share/vorn/vorn.db"},
      {"data and socket directories that are links", "VORN_DATA_DIR=@/data-link VORN_SOCKET_DIR=@/sock-link",
       "data/vorn.db"},
      {"/dev/null as the log", "VORN_LOG_FILE=/dev/null", "data/vorn.db"},
      {"/dev/stderr as the log", "VORN_LOG_FILE=/dev/stderr", "data/vorn.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TmuxHarness h;
    fs::create_directory_symlink(h.root(), h.root() / "linked");
    fs::create_directory_symlink(h.root() / "data", h.root() / "data-link");
    fs::create_directory_symlink(h.sock_dir(), h.root() / "sock-link");
    const std::string env = std::regex_replace(c.env, std::regex("@"), h.root().string());
    ASSERT_NO_FATAL_FAILURE(run_once(h, true, env));
    EXPECT_NE(shown(stored_config(h.root() / c.database)), "no row");
    EXPECT_EQ(stderr_of(h).find("activity log"), std::string::npos) << stderr_of(h);
  }
}

TEST_F(TuiStart, TheDatabaseTheBootstrapFileNamesIsTheOneOpened) {
  TmuxHarness h;
  const fs::path elsewhere = h.root() / "elsewhere" / "custom.db";
  const std::string bootstrap = "db_path = \"" + elsewhere.string() + "\"\n";
  write_config(h, bootstrap + "\n" + kLegacy);
  auto legacy = vorn_config::Config::load(config_file(h).parent_path());
  ASSERT_TRUE(legacy.has_value());

  ASSERT_NO_FATAL_FAILURE(run_once(h, true));
  EXPECT_EQ(shown(stored_config(elsewhere)), shown(texts_of(*legacy)));
  // Rewritten keeping the path alone.
  EXPECT_EQ(file_text(config_file(h)), bootstrap);
  EXPECT_EQ(mode_of(config_file(h)), 0600u);
  // The daemon keeps the default database, where the interface stored nothing.
  if (fs::exists(default_db(h))) {
    EXPECT_EQ(shown(stored_config(default_db(h))), "no row");
  }
}

TEST_F(TuiStart, AStoredSettingsTextThatCannotBeReadStopsTheStart) {
  TmuxHarness h;
  ASSERT_NO_FATAL_FAILURE(run_once(h, true));
  auto before = stored_config(default_db(h));
  ASSERT_TRUE(before.has_value());
  {
    auto opened = vorn_db::block_on(vorn_db::RequestDb::open(default_db(h)));
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(vorn_db::block_on(vorn_db::ConfigDb(opened->pool()).save_settings("{\"theme\":")).has_value());
  }
  const std::string bootstrap = file_text(config_file(h));
  // Without a daemon, so that one started by this run would show.
  h.stop_daemon();
  for (int i = 0; i < 200 && !daemons_of(h.sock_dir()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(daemons_of(h.sock_dir()).empty());

  for (const char* file : {"rc", "pid", "stderr"}) fs::remove(h.out_dir() / file);
  h.respawn(h.vorn_script(vorn_test::vorn_executable(), "tui"));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "1");
  EXPECT_TRUE(stderr_of(h).starts_with("Error: JsonDeserialize(\"")) << stderr_of(h);
  // Nothing was changed or started.
  auto after = stored_config(default_db(h));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->settings_json, "{\"theme\":");
  EXPECT_EQ(after->keybindings_json, before->keybindings_json);
  EXPECT_EQ(after->wallet_config_json, before->wallet_config_json);
  EXPECT_EQ(file_text(config_file(h)), bootstrap);
  EXPECT_TRUE(daemons_of(h.sock_dir()).empty());
}


// A daemon of its own in a second window of the session, as the human starts
// one: `vorn <options> daemon --socket-dir <sockets>`, once it answers.
void start_daemon_on(TmuxHarness& h, const std::string& options, const fs::path& sockets) {
  h.run_in_window(vorn_test::shell_quote(vorn_test::vorn_executable()) + " " + options + " daemon --socket-dir " +
                  vorn_test::shell_quote(sockets.string()) + " 2>/dev/null");
  for (int i = 0; i < 600 && !fs::exists(sockets / "vorn.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(sockets / "vorn.sock")) vorn_test::stop_test("no daemon in " + sockets.string());
}

// The interface reads the database itself and takes wallets and sends from
// the daemon: given a data folder beside a daemon that serves another one, it
// refuses, naming both files and how to stop that daemon, and makes nothing
// in the folder it was given.
TEST_F(TuiStart, BesideADaemonOnAnotherDatabaseItRefusesNamingBothFiles) {
  TmuxHarness h;
  const fs::path served = h.root() / "e data", given = h.root() / "d data";
  ASSERT_TRUE(h.start("exec sleep 600"));
  ASSERT_NO_FATAL_FAILURE(start_daemon_on(h, "--data-dir " + vorn_test::shell_quote(served.string()), h.sock_dir()));
  h.respawn(h.vorn_script(vorn_test::vorn_executable(), "--data-dir " + vorn_test::shell_quote(given.string()) + " tui"));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "1");
  const std::string err = stderr_of(h);
  EXPECT_NE(err.find("was given the database " + (given / "vorn.db").string() + " (not there yet)"), std::string::npos)
      << err;
  EXPECT_NE(err.find("serves " + (served / "vorn.db").string()), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("\nvorn daemon --stop --socket-dir " + vorn_test::shell_quote(h.sock_dir().string())))
      << err;
  EXPECT_FALSE(fs::exists(given));
}

// `--config-dir C`, whose config.toml names a database file: the interface
// and the daemon it starts both work on that file, not on the data folder's.
TEST_F(TuiStart, TheConfigurationFolderItIsGivenNamesTheOneFileOfTheInterfaceAndItsDaemon) {
  TmuxHarness h;
  const fs::path own_config = h.root() / "own config", given = h.root() / "d data";
  const fs::path served = h.root() / "elsewhere" / "custom.db";
  fs::create_directories(own_config);
  std::ofstream(own_config / "config.toml") << "db_path = \"" << served.string() << "\"\n";
  const std::string options = "--config-dir " + vorn_test::shell_quote(own_config.string()) + " --data-dir " +
                              vorn_test::shell_quote(given.string());
  ASSERT_TRUE(h.start(h.vorn_script(vorn_test::vorn_executable(), options + " tui", "SPDLOG_LEVEL=warn")));
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture() << stderr_of(h);
  h.literal("q");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << stderr_of(h);
  EXPECT_NE(shown(stored_config(served)), "no row");
  EXPECT_FALSE(fs::exists(given / "vorn.db"));
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(file_text(fs::path(served.string() + "-daemon.lock")),
            std::to_string(daemon) + "\n" + h.sock_dir().string());
}

// A daemon that cannot start says why in its own words, and the printed way
// to start it carries the root options: pasted into sh as printed, once its
// obstacle is gone, it starts a daemon on the given database in the
// interface's socket folder, and runs nothing else.
TEST_F(TuiStart, WhenItsDaemonCannotStartItSaysWhyAndTheCommandRunsAsPrinted) {
  TmuxHarness h;
  const fs::path data = h.root() / "my 'data' $(touch MARK); touch MARK2";
  const fs::path other = h.root() / "other sockets";
  ASSERT_TRUE(h.start("exec sleep 600"));
  // The database is served by a daemon on another socket folder.
  ASSERT_NO_FATAL_FAILURE(start_daemon_on(h, "--data-dir " + vorn_test::shell_quote(data.string()), other));
  h.respawn(h.vorn_script(vorn_test::vorn_executable(), "--data-dir " + vorn_test::shell_quote(data.string()) + " tui"));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "1");
  const std::string err = stderr_of(h);
  EXPECT_NE(err.find("Failed to start daemon. It said:\n  Error: "), std::string::npos) << err;
  EXPECT_NE(err.find("its socket directory is " + other.string()), std::string::npos) << err;
  const std::string lead = "Start it manually with:\n";
  const auto at = err.find(lead);
  ASSERT_NE(at, std::string::npos) << err;
  const std::string command = err.substr(at + lead.size(), err.find('\n', at + lead.size()) - at - lead.size());
  ASSERT_TRUE(command.starts_with("vorn ")) << command;

  std::ifstream pid_file(other / "dadur.pid");
  int holder = 0;
  pid_file >> holder;
  ASSERT_GT(holder, 0);
  ASSERT_EQ(::kill(holder, SIGTERM), 0);
  for (int i = 0; i < 200 && ::kill(holder, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(::kill(holder, 0), 0) << "the other daemon did not stop";

  // `vorn` on the search path, as the human has it; pasted in the data's parent folder.
  fs::create_directories(h.root() / "bin");
  fs::create_symlink(vorn_test::vorn_executable(), h.root() / "bin" / "vorn");
  h.run_in_window("export PATH=" + vorn_test::shell_quote((h.root() / "bin").string()) + ":\"$PATH\"; cd " +
                  vorn_test::shell_quote(h.root().string()) + " && " + command + " 2>/dev/null");
  for (int i = 0; i < 600 && !fs::exists(h.sock_dir() / "vorn.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(h.sock_dir() / "vorn.sock")) << command;
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0);
  EXPECT_EQ(file_text(data / "vorn.db-daemon.lock"), std::to_string(daemon) + "\n" + h.sock_dir().string());
  for (const char* mark : {"MARK", "MARK2"}) EXPECT_FALSE(fs::exists(h.root() / mark)) << mark;
}

// A database left by a crash (its log beside it) with one page of the
// contacts' table damaged, and no configuration row yet, as a daemon that
// never saved a setting leaves it.
void damaged_after_crash(const fs::path& db, const fs::path& work) {
  fs::create_directories(work);
  const fs::path made = work / "vorn.db";
  {
    auto opened = vorn_db::block_on(vorn_db::RequestDb::open(made));
    if (!opened) vorn_test::stop_test("cannot make " + made.string() + ": " + opened.error().to_string());
    if (!vorn_db::block_on(vorn_db::run_all_migrations(opened->pool()))) vorn_test::stop_test("no migration");
    vorn_db::AddressBookDb book(opened->pool());
    for (int i = 0; i < 6; ++i)
      if (!vorn_db::block_on(book.insert("c" + std::to_string(i), "A" + std::to_string(i), "solana", std::string(3000, 'n'))))
        vorn_test::stop_test("no contact");
  }
  auto conn = vorn_db::Connection::open(made);
  if (!conn) vorn_test::stop_test("cannot open " + made.string());
  auto root = vorn_db::query_optional(*conn, "SELECT rootpage FROM sqlite_schema WHERE name = 'address_book'",
                                      [](vorn_db::Statement&) {},
                                      [](const vorn_db::Statement& st) { return st.integer_at(0); });
  if (!root || !*root) vorn_test::stop_test("no contacts table");
  if (!conn->exec("INSERT INTO requests (id, action, description, status, received_at) VALUES "
                  "('r', 'a', 'd', 'pending', '2024-05-01T08:00:00+00:00')"))
    vorn_test::stop_test("no write");
  // The three files as a crash leaves them, copied by another process so
  // that this one's locks on the file stay.
  const std::string copy = "cp '" + made.string() + "' '" + made.string() + "-wal' '" + made.string() + "-shm' '" +
                           db.parent_path().string() + "/'";
  if (std::system(copy.c_str()) != 0) vorn_test::stop_test("cannot copy the files");
  vorn_test::damage_page(db, static_cast<long>(**root));
}

// Beside a daemon that found the file damaged and refuses writes, with no
// configuration row stored: the interface starts with the defaults, shows the
// daemon's notice, and quits well; nothing is written into the file.
TEST_F(TuiStart, BesideADamagedDatabaseWithNoSettingsItStartsWithTheDefaultsAndTheNotice) {
  TmuxHarness h;
  ASSERT_NO_FATAL_FAILURE(damaged_after_crash(default_db(h), h.root() / "work"));
  const std::string before = file_text(default_db(h));
  const std::string script = h.vorn_script(vorn_test::vorn_executable(), "tui", "SPDLOG_LEVEL=warn");
  ASSERT_TRUE(h.start(script));
  // The status bar shows the notice's start.
  ASSERT_TRUE(h.wait_for("the database file " + default_db(h).string() + " is damag", kStartDeadline))
      << h.capture() << stderr_of(h);
  EXPECT_FALSE(fs::exists(h.out_dir() / "rc")) << stderr_of(h);
  h.literal("q");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << stderr_of(h);
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0);
  h.stop_daemon();
  for (int i = 0; i < 200 && ::kill(daemon, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(::kill(daemon, 0), 0) << "the daemon did not stop";
  EXPECT_TRUE(file_text(default_db(h)) == before) << "something was written into the damaged file";
}

// Stops the daemon on the harness's socket folder and waits until it is gone with its socket.
void stop_daemon_in(TmuxHarness& h) {
  h.stop_daemon();
  for (int i = 0; i < 200 && (!daemons_of(h.sock_dir()).empty() || fs::exists(h.sock_dir() / "vorn.sock")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!daemons_of(h.sock_dir()).empty()) vorn_test::stop_test("the daemon did not stop");
}

// A wallet named `name` in the database of the daemon answering on the harness's socket folder.
void wallet_on_daemon(const TmuxHarness& h, const std::string& name) {
  using Action = zere_zover::DaemonAction;
  auto created = vorn_test::daemon_call(h.sock_dir() / "vorn.sock", Action{Action::WalletCreate{name, std::nullopt, "solana"}});
  if (created.find("id") == nullptr) vorn_test::stop_test("no wallet " + name);
}

// Running beside its daemon on D, the interface meets a daemon restarted on
// E in the same socket folder: it says that daemon serves another file,
// naming both and how to stop it, and shows nothing of E; once D's daemon is
// back it resumes.
TEST_F(TuiStart, AfterItsDaemonIsReplacedByOneOnAnotherDatabaseItUsesNothingOfItUntilItsOwnIsBack) {
  TmuxHarness h;
  const fs::path own = h.root() / "d-data", other = h.root() / "e-data";
  const std::string own_option = "--data-dir " + vorn_test::shell_quote(own.string());
  ASSERT_TRUE(h.start("exec sleep 600"));
  ASSERT_NO_FATAL_FAILURE(start_daemon_on(h, own_option, h.sock_dir()));
  ASSERT_NO_FATAL_FAILURE(wallet_on_daemon(h, "OwnWallet"));
  h.respawn(h.vorn_script(vorn_test::vorn_executable(), own_option + " tui"));
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture() << stderr_of(h);
  h.literal(" ");
  ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
  h.literal("wallets");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("OwnWallet")) << h.capture();

  ASSERT_NO_FATAL_FAILURE(stop_daemon_in(h));
  ASSERT_NO_FATAL_FAILURE(start_daemon_on(h, "--data-dir " + vorn_test::shell_quote(other.string()), h.sock_dir()));
  ASSERT_NO_FATAL_FAILURE(wallet_on_daemon(h, "OtherWallet"));
  const std::vector<std::string> said = {
      "was given the database " + (own / "vorn.db").string(),
      "serves " + (other / "vorn.db").string(),
      "vorn daemon --stop --socket-dir " + vorn_test::shell_quote(h.sock_dir().string()),
  };
  ASSERT_TRUE(h.wait_screen([&](const std::string& screen) {
    return std::ranges::all_of(said, [&](const std::string& text) { return screen.find(text) != std::string::npos; });
  }, kStartDeadline)) << h.capture();
  // Several attempts later still nothing of E: no wallet, no connection said.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::string refused = h.capture();
  EXPECT_EQ(refused.find("OtherWallet"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("Reconnected to the daemon"), std::string::npos) << refused;
  for (const auto& text : said) EXPECT_NE(refused.find(text), std::string::npos) << text << "\n" << refused;

  ASSERT_NO_FATAL_FAILURE(stop_daemon_in(h));
  ASSERT_NO_FATAL_FAILURE(start_daemon_on(h, own_option, h.sock_dir()));
  ASSERT_TRUE(h.wait_for("Reconnected to the daemon", kStartDeadline)) << h.capture();
  ASSERT_TRUE(h.wait_gone(said[1])) << h.capture();
  EXPECT_TRUE(h.wait_for("OwnWallet")) << h.capture();
  EXPECT_EQ(h.capture().find("OtherWallet"), std::string::npos) << h.capture();
  h.literal("q");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kStartDeadline)) << h.capture();
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "rc"), "0") << stderr_of(h);
}

}  // namespace
}  // namespace start_config_tmux_test
