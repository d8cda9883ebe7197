/*
 * Tests for the Settings tab: a fixture builds an App against a FakeDaemon, installs an in-memory
 * config store whose row already holds a relay registration the App was never given, and steers
 * the tab's clock. Tests pick a row directly, press keys, then inspect what the daemon was sent,
 * what the store holds, the tab's status text and drawn frames. A reset question is drawn and read
 * through read_question before answering yes, so the answer falls after the tab's reading time.
 * Other clients are imitated by rewriting the stored row and the daemon's GetSettings reply, never
 * the App's own config.
 */
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "json/parse.hpp"
#include "term/buffer.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui_test_helpers.hpp"

namespace settings_tab_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;
using vorn_test::ch;
using vorn_test::code;

namespace {

// The stored row as the database would hold it, with a relay registration
// that some other process wrote after the interface started.
struct MemoryStore {
  // What the load hands back unchanged; nullopt stands for no stored row.
  std::optional<ConfigTexts> row;
  // When set, both load and save return it as the error before touching row, so a failed save
  // neither changes row nor counts.
  std::optional<std::string> failure;
  // Counts successful saves only, so a test can prove that declining a question or pressing on an
  // inert row stored nothing.
  int saves = 0;
  // Both lambdas capture this, so edits the test makes to row or failure after the handle is
  // installed are seen by the tab's next load or save.
  ConfigStore handle() {
    return {[this]() -> std::expected<std::optional<ConfigTexts>, std::string> {
              if (failure) return std::unexpected(*failure);
              return row;
            },
            [this](const ConfigTexts& t) -> std::expected<void, std::string> {
              if (failure) return std::unexpected(*failure);
              row = t;
              ++saves;
              return {};
            }};
  }
};

vorn_config::Settings stored_settings(const MemoryStore& s) {
  // value() on an empty row throws; a row that does not parse records a failure and yields default
  // Settings so the remaining expectations still run.
  auto parsed = vorn_config::settings_from_json(s.row.value().settings_json);
  if (!parsed) ADD_FAILURE() << "stored settings unreadable";
  return parsed.value_or(vorn_config::Settings{});
}

// The time the Settings tab's question reads, steered by the test.
Instant g_settings_now = Instant{} + std::chrono::hours(1);
// Plugged into the tab as its clock; the time moves only when read_question adds the reading time.
Instant settings_now() { return g_settings_now; }

// Each test gets a fresh daemon, App and store; SetUp leaves the Settings tab current with its
// content focused.
struct SettingsTab : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // The socket path is only printed, and ViewShowsValuesMarkersAndInformation looks for it on
  // screen.
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  MemoryStore store;
  void SetUp() override {
    daemon.confirm({"UpdateSettings", "UpdateRpcOverrides"});
    app.current_tab = Tab::Settings;
    app.content_focused = true;
    app.settings_tab.clock = &settings_now;
    // The registration goes only into the stored row, not into app.config, as if written by
    // another process after start-up.
    vorn_config::Config meanwhile;
    meanwhile.settings.relay_enabled = true;
    meanwhile.settings.relay_code = "RELAY-CODE";
    meanwhile.settings.relay_secret = "relay-secret";
    // Each value() throws if serialising fails, so a broken row never reaches a test.
    store.row = ConfigTexts{vorn_config::Config::settings_to_json(meanwhile).value(),
                            vorn_config::Config::keybindings_to_json(meanwhile).value(),
                            vorn_config::Config::wallet_config_to_json(meanwhile).value()};
    app.settings_tab.store = store.handle();
    // The endpoints the daemon holds, as it says when the tab reads them.
    daemon.replies["GetSettings"] = endpoints_reply(std::nullopt);
  }
  // Testnet and mainnet are always null here; devnet is the given text or null, which reads as the
  // default.
  static vorn_json::Value endpoints_reply(const std::optional<std::string>& devnet) {
    auto reply = vorn_json::Value::object({{"testnet_rpc_url", vorn_json::Value()}, {"mainnet_rpc_url", vorn_json::Value()}});
    reply.set("devnet_rpc_url", devnet ? vorn_json::Value(*devnet) : vorn_json::Value());
    return reply;
  }
  // Another client set the devnet endpoint: the daemon holds it, and has stored it.
  void another_client_sets_devnet(const std::string& url) {
    // Round-trips the stored texts, changes only the devnet override and rewrites only the wallet
    // config text, leaving app.config's copy at the default.
    auto other = vorn_config::Config::from_json(store.row->settings_json, store.row->keybindings_json,
                                                store.row->wallet_config_json);
    // Being in a void helper, a failed ASSERT returns from the helper only.
    ASSERT_TRUE(other);
    other->wallet.solana.overrides.devnet_rpc_url = url;
    store.row->wallet_config_json = vorn_config::Config::wallet_config_to_json(*other).value();
    daemon.replies["GetSettings"] = endpoints_reply(url);
  }
  void press(const KeyEvent& key, int times = 1) { vorn_test::press(app, key, times); }
  // Sets the row directly, skipping navigation keys.
  void select(std::size_t row) { app.settings_tab.selected = row; }
  // A frame shows the open question, and it stays on screen the reading time.
  void read_question() {
    // A 120 by 40 buffer is enough to draw the open question once.
    vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 120, 40}};
    vorn_term::Frame frame(buffer);
    app.settings_tab.draw(frame, buffer.area(), app.scene());
    g_settings_now += ReadingClock<int>::kReadTime;
  }
  void type(std::u32string_view text) {
    for (char32_t c : text) press(ch(c));
  }
  // Walks the sent actions from newest to oldest; the pointer refers into daemon.sent.
  const Action::UpdateSettings* last_update() const {
    for (auto it = daemon.sent.rbegin(); it != daemon.sent.rend(); ++it) {
      if (const auto* u = std::get_if<Action::UpdateSettings>(&it->kind)) return u;
    }
    return nullptr;
  }
};

// Twelve rows run 0 to 11: k at the top and j at the bottom stay put, G and g jump to the ends.
TEST_F(SettingsTab, SelectionStaysWithinTheTwelveRows) {
  press(ch(U'k'));
  EXPECT_EQ(app.settings_tab.selected, 0u);
  press(ch(U'G'));
  EXPECT_EQ(app.settings_tab.selected, 11u);
  press(ch(U'j'));
  EXPECT_EQ(app.settings_tab.selected, 11u);
  press(ch(U'g'));
  EXPECT_EQ(app.settings_tab.selected, 0u);
}

TEST_F(SettingsTab, CyclesWrapAndUnknownValuesRestart) {
  auto& s = app.config.settings;
  struct Case {
    std::uint32_t size_before, size_after;
  };
  // Row 7's cycle wraps from 100 to 0, a size outside the cycle such as 3 restarts at 0, and 0
  // steps to 1 and 50 to 100.
  for (const auto& c : std::vector<Case>{{100, 0}, {3, 0}, {0, 1}, {50, 100}}) {
    s.log_max_size_mb = c.size_before;
    select(7);
    press(code(KeyCode::Enter));
    EXPECT_EQ(s.log_max_size_mb, c.size_after) << c.size_before;
  }
  s.max_log_entries = 2000;
  select(4);
  press(code(KeyCode::Enter));
  EXPECT_EQ(s.max_log_entries, 1000u);
  s.log_level = vorn_config::LogLevel::Off;
  select(3);
  press(code(KeyCode::Enter));
  EXPECT_EQ(s.log_level, vorn_config::LogLevel::Debug);
  s.theme = vorn_config::ThemeFlavor::Frappe;
  select(2);
  press(code(KeyCode::Enter));
  EXPECT_EQ(s.theme, vorn_config::ThemeFlavor::Mocha);
  EXPECT_EQ(app.settings_tab.status.text, "Settings saved");
}

TEST_F(SettingsTab, RpcRowsTrimClearAndKeepOnEscape) {
  select(8);
  press(code(KeyCode::Enter));
  ASSERT_TRUE(app.settings_tab.editing_devnet_rpc);
  type(U"  http://127.0.0.1:8899  ");
  // While a URL is typed, q is text, and the Backspace removes it again.
  press(ch(U'q'));  // typed, not a quit
  press(code(KeyCode::Backspace));
  EXPECT_FALSE(app.should_quit);
  // Enter trims the surrounding spaces, stores the URL and tells the daemon.
  press(code(KeyCode::Enter));
  EXPECT_FALSE(app.settings_tab.typing());
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, "http://127.0.0.1:8899");
  const auto* update = std::get_if<Action::UpdateRpcOverrides>(&daemon.sent.back().kind);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->devnet_rpc_url, "http://127.0.0.1:8899");

  // Escape keeps the old value; only blanks make it absent.
  press(code(KeyCode::Enter));
  type(U"x");
  press(code(KeyCode::Escape));
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, "http://127.0.0.1:8899");
  press(code(KeyCode::Enter));
  // Forty Backspaces clear the 21-character URL; three spaces then trim to nothing, which removes
  // the override.
  for (int i = 0; i < 40; ++i) press(code(KeyCode::Backspace));
  type(U"   ");
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, std::nullopt);

  // Backspace while browsing asks, then removes the testnet override and saves it.
  app.config.wallet.solana.overrides.testnet_rpc_url = "http://t";
  select(9);
  const int saves = store.saves;
  // Browsing on row 9, Backspace only opens a question; nothing changes until it is answered.
  press(code(KeyCode::Backspace));
  ASSERT_EQ(app.settings_tab.resetting, 9u);
  read_question();
  press(ch(U'y'));
  EXPECT_EQ(app.config.wallet.solana.overrides.testnet_rpc_url, std::nullopt);
  EXPECT_EQ(store.saves, saves + 1);
  press(code(KeyCode::Backspace));  // asked again, kept with n
  ASSERT_EQ(app.settings_tab.resetting, 9u);
  // A no needs no reading time and saves nothing.
  press(ch(U'n'));
  EXPECT_FALSE(app.settings_tab.resetting);
  select(0);
  // Rows 0 to 5 have no override to reset, so no question opens.
  press(code(KeyCode::Backspace));  // row 0..5: nothing
  EXPECT_FALSE(app.settings_tab.resetting);
  EXPECT_EQ(store.saves, saves + 1);
}

// The rows show the endpoints the daemon holds, whoever set them, once the tab is opened.
TEST_F(SettingsTab, TheRowsShowTheEndpointAnotherClientSet) {
  const std::string custom = "http://127.0.0.1:9/custom";
  another_client_sets_devnet(custom);
  // Opening the tab asks the daemon; pump lets its reply reach the rows.
  app.with_tab(&App::settings_tab,
               [](vorn::tui::SettingsTab& tab, const vorn::tui::SettingsTab::Uses& uses) { tab.on_opened(uses); });
  vorn_test::pump(app);
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, custom);
  const std::string screen = vorn_test::screen_text(app);
  EXPECT_NE(screen.find(custom), std::string::npos) << screen;
}

// Another client set the devnet endpoint after this tab last read it: the
// tab's copy says the default. The reset question learns what the daemon
// holds, and its yes resets that, at the daemon, before it says saved.
TEST_F(SettingsTab, AResetActsOnTheEndpointTheDaemonHoldsNotOnAnOlderCopy) {
  const std::string custom = "http://127.0.0.1:9/custom";
  another_client_sets_devnet(custom);
  // The tab's copy still says the default before the question.
  ASSERT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, std::nullopt);
  select(8);
  press(code(KeyCode::Backspace));
  ASSERT_EQ(app.settings_tab.resetting, 8u);
  // While the question is open, the daemon's answer replaces the stale copy.
  vorn_test::pump(app);
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, custom) << "the row shows what the daemon holds";
  read_question();
  press(ch(U'y'));
  vorn_test::pump(app);
  std::vector<Action::UpdateRpcOverrides> resets;
  for (const auto& a : daemon.sent) {
    if (const auto* u = std::get_if<Action::UpdateRpcOverrides>(&a.kind)) resets.push_back(*u);
  }
  // Exactly one UpdateRpcOverrides goes out, and it clears devnet.
  ASSERT_EQ(resets.size(), 1u) << "the daemon is told";
  EXPECT_EQ(resets[0].devnet_rpc_url, std::nullopt);
  EXPECT_EQ(app.settings_tab.status.text, "Settings saved");
  EXPECT_EQ(app.config.wallet.solana.overrides.devnet_rpc_url, std::nullopt);
}

TEST_F(SettingsTab, SaveKeepsWhatWasStoredMeanwhileAndSendsNoRelayFields) {
  select(0);
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.settings_tab.status.text, "Settings saved");
  const auto stored = stored_settings(store);
  EXPECT_TRUE(stored.hide_balance);
  EXPECT_TRUE(stored.relay_enabled);
  EXPECT_EQ(stored.relay_code, "RELAY-CODE");
  EXPECT_EQ(stored.relay_secret, "relay-secret");
  EXPECT_TRUE(app.config.settings.relay_enabled) << "the live settings learn the registration";
  const auto* update = last_update();
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->settings_json.find("relay"), std::string::npos) << update->settings_json;
  EXPECT_NE(update->settings_json.find("\"hide_balance\":true"), std::string::npos);
  EXPECT_EQ(daemon.count("UpdateRpcOverrides"), 0u) << "no URL changed";
}

// Another interface saved a setting and a URL after this one started: a save
// here names what it changed, stores only that and keeps the other's, in the
// database, at the daemon and in the live settings.
TEST_F(SettingsTab, ASaveNamesWhatItChangedAndKeepsWhatAnotherInterfaceSaved) {
  // The other interface changes the log level and the devnet URL, keeping the keybindings text as
  // stored.
  auto other = vorn_config::Config::from_json(store.row->settings_json, store.row->keybindings_json,
                                              store.row->wallet_config_json);
  ASSERT_TRUE(other);
  other->settings.log_level = vorn_config::LogLevel::Debug;
  other->wallet.solana.overrides.devnet_rpc_url = "http://127.0.0.1:8899";
  store.row = ConfigTexts{vorn_config::Config::settings_to_json(*other).value(), store.row->keybindings_json,
                          vorn_config::Config::wallet_config_to_json(*other).value()};
  daemon.replies["GetSettings"] = endpoints_reply("http://127.0.0.1:8899");  // saved through the daemon
  // The App still holds its own start-up log level.
  ASSERT_EQ(app.config.settings.log_level, vorn_config::LogLevel::Info);

  select(0);
  press(code(KeyCode::Enter));
  ASSERT_EQ(app.settings_tab.status.text, "Settings saved");
  const auto stored = stored_settings(store);
  EXPECT_TRUE(stored.hide_balance);
  EXPECT_EQ(stored.log_level, vorn_config::LogLevel::Debug) << "the other interface's setting stays";
  const auto* update = last_update();
  ASSERT_NE(update, nullptr);
  // The update lists only hide_balance, so the daemon keeps the other interface's log level.
  EXPECT_EQ(update->changed, std::optional(std::vector<std::string>{"hide_balance"}));
  EXPECT_EQ(app.config.settings.log_level, vorn_config::LogLevel::Debug) << "the live settings learn it";

  // A URL edited here leaves the one the other saved.
  select(10);
  press(code(KeyCode::Enter));
  type(U"http://127.0.0.1:9999");
  press(code(KeyCode::Enter));
  const auto* urls = std::get_if<Action::UpdateRpcOverrides>(&daemon.sent.back().kind);
  ASSERT_NE(urls, nullptr);
  // Devnet is sent as the other interface saved it, not as this tab once had it.
  EXPECT_EQ(urls->devnet_rpc_url, "http://127.0.0.1:8899");
  EXPECT_EQ(urls->mainnet_rpc_url, "http://127.0.0.1:9999");

  // The save row changes nothing, and says so.
  select(11);
  press(code(KeyCode::Enter));
  update = last_update();
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->changed, std::optional(std::vector<std::string>{}));
}

TEST_F(SettingsTab, FailuresAreReportedNotCalledSaved) {
  // The daemon refuses the save with a connection error.
  daemon.replies["UpdateSettings"] =
      std::unexpected(ziza_dodezi::DaemonClientError::connect(ziza_dodezi::io_error_other("Connection refused")));
  select(1);
  press(code(KeyCode::Enter));
  ASSERT_TRUE(app.settings_tab.status.text);
  EXPECT_TRUE(app.settings_tab.status.text->starts_with("Save failed: ")) << *app.settings_tab.status.text;

  // With the daemon answering again, the store's failure is reported in its own words.
  daemon.replies.clear();
  store.failure = "database is locked";
  press(code(KeyCode::Enter));
  EXPECT_EQ(app.settings_tab.status.text, "Save failed: database is locked");
}

TEST_F(SettingsTab, ViewShowsValuesMarkersAndInformation) {
  app.config.settings.hide_balance = true;
  app.config.settings.log_max_size_mb = 0;
  // An empty override is kept apart from an absent one.
  app.config.wallet.solana.overrides.mainnet_rpc_url = "";
  // Fifty characters are shown as the first 32 and an ellipsis.
  app.config.wallet.solana.overrides.devnet_rpc_url = std::string(50, 'u');
  app.device_name = "calm-otter";
  // Row 1 selected gives the Animation row its > marker.
  select(1);
  vorn_term::Buffer buffer{vorn_term::Rect{0, 0, 160, 70}};
  vorn_term::Frame frame(buffer);
  app.settings_tab.draw(frame, buffer.area(), {app.config, app.theme, app.device_name, app.activity_log.file, app.socket_path});
  std::string all;
  for (std::uint16_t y = 0; y < 70; ++y) all += buffer.row_text(y) + "\n";
  EXPECT_NE(all.find(" Settings (up/down Enter to edit) "), std::string::npos);
  EXPECT_NE(all.find("  Hide Balances: [ON (privacy)]"), std::string::npos) << all;
  EXPECT_NE(all.find(">Animation: [ON]"), std::string::npos) << all;
  EXPECT_NE(all.find("Max Size: OFF (no limit)"), std::string::npos);
  EXPECT_NE(all.find("Devnet RPC: " + std::string(32, 'u') + "..."), std::string::npos) << all;
  EXPECT_NE(all.find("Testnet RPC: (default)"), std::string::npos);
  EXPECT_NE(all.find("  Name: calm-otter"), std::string::npos);
  EXPECT_NE(all.find("  Copy: c"), std::string::npos);
  EXPECT_NE(all.find("  Socket: /nonexistent/vorn.sock"), std::string::npos);
  // The ON of "Hide Balances" is red (it is not exactly "ON"); the animation's is green.
  const auto row_of = [&](std::string_view text) {
    for (std::uint16_t y = 0; y < 70; ++y) {
      if (buffer.row_text(y).find(text) != std::string::npos) return y;
    }
    // Text not found falls back to row 0.
    return std::uint16_t{0};
  };
  EXPECT_EQ(buffer.row_text(row_of("Mainnet RPC")).find("(default)"), std::string::npos)
      << "an empty override is not the default";
  const auto hide = row_of("Hide Balances");
  // Column 20 lies inside Hide Balances' bracketed value and column 14 inside Animation's ON.
  EXPECT_EQ(buffer.at(20, hide).fg, app.theme.red);
  const auto anim = row_of("Animation");
  EXPECT_EQ(buffer.at(14, anim).fg, app.theme.green);
}

}  // namespace

}  // namespace settings_tab_test
