/*
 * Drives an `App` wired to a `FakeDaemon` through the same entry points a person and the daemon
 * use: `handle_key_event`, the palette's `execute_palette_command`, sidebar Enter and
 * `drain_daemon_events`. Each test then checks where focus, the current tab, the overlays and the
 * daemon traffic end up. `Routing` covers key routing between the sidebar, content, help, palette
 * and forms with near-empty daemon replies. `Shared` fills `app.shared` with wallets, keys and
 * tokens and checks what the sidebar and other tabs show from it. Daemon replies are handled
 * asynchronously, so those tests wait through `settle` until a condition holds before looking.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fake_daemon.hpp"
#include "golden.hpp"
#include "port_settle.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/daemon_events.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"

namespace routing_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::json;
using vorn_test::ctrl;
using vorn_test::code;
using Kind = SidebarItem::Kind;

namespace {

// Each test gets a fresh fake daemon and an app built with default config and that daemon's port;
// `daemon` is declared before `app`, so it is constructed first and `port()` is ready when
// `App::create` runs.
struct Routing : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  void SetUp() override {
    // The tabs opened from the palette load their lists.
    daemon.replies["AddressBookList"] = vorn_test::json("[]");
    daemon.replies["ListRequests"] = vorn_test::json("[]");
    // Rebuilt after the replies are set so the sidebar rows match a fresh app with no wallets or
    // keys; later tests rely on that row layout, e.g. Requests at index 5.
    app.rebuild_sidebar_state();
  }
};

// A fresh app opens on Dashboard with the sidebar, not the content, holding focus, help closed,
// and exactly one startup line in the activity log.
TEST_F(Routing, FreshAppShowsDashboardWithSidebarFocusedAndOneEntry) {
  EXPECT_EQ(app.current_tab, Tab::Dashboard);
  EXPECT_FALSE(app.content_focused);
  EXPECT_FALSE(app.show_help);
  ASSERT_EQ(app.activity_log.entries.size(), 1u);
  EXPECT_EQ(app.activity_log.entries[0].message, "VORN TUI started. Waiting for requests...");
}

// While help is shown it takes every key: Ctrl+p opens no palette, the first q only closes help,
// and only the second q sets `should_quit`.
TEST_F(Routing, HelpSwallowsKeysAndQClosesItBeforeQuitting) {
  app.handle_key_event(ch(U'?'));
  ASSERT_TRUE(app.show_help);
  app.handle_key_event(ctrl(U'p'));
  EXPECT_FALSE(app.palette.open);
  app.handle_key_event(ch(U'q'));
  EXPECT_FALSE(app.show_help);
  EXPECT_FALSE(app.should_quit);
  app.handle_key_event(ch(U'q'));
  EXPECT_TRUE(app.should_quit);
}

// From the Dashboard row two presses of j reach the Contacts row, so Contacts sits two rows below
// Dashboard in a fresh sidebar; Enter there both switches tab and focuses content.
TEST_F(Routing, CtrlMMovesFocusWhileEnterOpensTheSidebarRow) {
  // Ctrl+m is only the extended form; Enter (0x0D) stays Enter.
  app.handle_key_event(ctrl(U'm'));
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(app.current_tab, Tab::Dashboard);
  app.handle_key_event(ctrl(U'm'));
  EXPECT_FALSE(app.content_focused);
  app.handle_key_event(ch(U'j'));
  app.handle_key_event(ch(U'j'));
  app.handle_key_event(code(KeyCode::Enter));
  EXPECT_EQ(app.current_tab, Tab::Contacts);
  EXPECT_TRUE(app.content_focused);
}

// Ctrl+b collapses the sidebar and, since the focused pane is gone, moves focus to content; Ctrl+m
// brings the sidebar back and focuses it again.
TEST_F(Routing, HidingTheFocusedSidebarMovesFocusAndCtrlMBringsItBack) {
  app.handle_key_event(ctrl(U'b'));
  EXPECT_TRUE(app.sidebar.collapsed);
  EXPECT_TRUE(app.content_focused);
  app.handle_key_event(ctrl(U'm'));
  EXPECT_FALSE(app.sidebar.collapsed);
  EXPECT_FALSE(app.content_focused);
}

// With the Add form open every printable key, q, ? and space included, goes into the name field,
// and Ctrl+p and Ctrl+m leave the form in place. Escape backs out one level at a time: first the
// form closes, then focus returns to the sidebar, which sits on the Contacts row.
TEST_F(Routing, QIsTypedIntoTheContactsFormAndEscapeThereStaysInTheForm) {
  app.current_tab = Tab::Contacts;
  app.content_focused = true;
  app.handle_key_event(ch(U'n'));
  ASSERT_EQ(app.contacts_tab.form, ContactForm::Add);
  for (char32_t c : std::u32string(U"q? ")) app.handle_key_event(ch(c));
  app.handle_key_event(ctrl(U'p'));
  app.handle_key_event(ctrl(U'm'));
  EXPECT_FALSE(app.should_quit);
  EXPECT_FALSE(app.show_help);
  EXPECT_FALSE(app.palette.open);
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(app.contacts_tab.name_input.value(), "q? ");
  app.handle_key_event(code(KeyCode::Escape));
  EXPECT_EQ(app.contacts_tab.form, ContactForm::Closed);
  EXPECT_TRUE(app.content_focused);
  app.handle_key_event(code(KeyCode::Escape));
  EXPECT_FALSE(app.content_focused);
  EXPECT_EQ(app.sidebar.items[app.sidebar.selected].kind, SidebarItem::Kind::Contacts);
}

// An empty query lists all 15 commands; adding or removing a palette command changes this count.
// Inside the palette q is typed, not quit, Ctrl+p keeps it open, and Escape closes it and clears
// the query.
TEST_F(Routing, SpaceOpensThePaletteWhereQIsTypedAndOnlyEscapeCloses) {
  app.handle_key_event(ch(U' '));
  ASSERT_TRUE(app.palette.open);
  EXPECT_EQ(app.palette.filtered.size(), 15u);
  app.handle_key_event(ch(U'q'));
  EXPECT_EQ(app.palette.query, "q");
  EXPECT_FALSE(app.should_quit);
  app.handle_key_event(ctrl(U'p'));
  EXPECT_TRUE(app.palette.open);
  app.handle_key_event(code(KeyCode::Escape));
  EXPECT_FALSE(app.palette.open);
  EXPECT_EQ(app.palette.query, "");
}

// Space on every tab opens the palette and must not reach the tab as a key; the settings copy
// catches a toggle on Settings. Only while the devnet RPC field is being edited does space stay in
// the field.
TEST_F(Routing, SpaceOpensThePaletteOnEveryTabUnlessATextFieldIsEdited) {
  for (Tab tab : {Tab::Dashboard, Tab::Wallets, Tab::Contacts, Tab::Keys, Tab::DApps, Tab::Requests, Tab::Logs,
                  Tab::Settings}) {
    app.current_tab = tab;
    app.content_focused = true;
    app.palette.open = false;
    const auto settings = app.config.settings;
    app.handle_key_event(ch(U' '));
    EXPECT_TRUE(app.palette.open) << static_cast<int>(tab);
    EXPECT_EQ(app.config.settings, settings) << "no setting toggled on tab " << static_cast<int>(tab);
  }
  app.palette.open = false;
  app.current_tab = Tab::Settings;
  app.settings_tab.editing_devnet_rpc = true;
  app.handle_key_event(ch(U' '));
  EXPECT_FALSE(app.palette.open);
}

// Exactly one ListRequests goes out: opening the tab from the palette loads its list once, and the
// sidebar selection follows to the Requests row.
TEST_F(Routing, PaletteReqEnterOpensRequestsAndRefreshesThem) {
  app.handle_key_event(ch(U' '));
  for (char32_t c : std::u32string(U"req")) app.handle_key_event(ch(c));
  ASSERT_FALSE(app.palette.filtered.empty());
  EXPECT_EQ(app.palette.filtered[0].name, "Go to Requests");
  app.handle_key_event(code(KeyCode::Enter));
  EXPECT_EQ(app.current_tab, Tab::Requests);
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(daemon.count("ListRequests"), 1u);
  EXPECT_EQ(app.sidebar.items[app.sidebar.selected].kind, SidebarItem::Kind::Requests);
}

// Matching is by subsequence: "gw" keeps only "Go to Wallets" (g…w). "Toggle Balance Visibility"
// has no w, so its match on "wal" comes from the category and name read together.
TEST_F(Routing, PaletteFilterIsASubsequenceOfCategoryAndName) {
  app.refresh_palette_commands();
  const auto names = [&](std::string query) {
    app.palette.query = query;
    app.filter_palette_commands();
    std::vector<std::string> out;
    for (const auto& c : app.palette.filtered) out.emplace_back(c.name);
    return out;
  };
  EXPECT_EQ(names("gw"), std::vector<std::string>{"Go to Wallets"});
  EXPECT_EQ(names("quit"), std::vector<std::string>{"Quit VORN"});
  EXPECT_TRUE(names("exit").empty());
  auto wal = names("wal");
  EXPECT_NE(std::find(wal.begin(), wal.end(), "Toggle Balance Visibility"), wal.end());
  EXPECT_NE(std::find(wal.begin(), wal.end(), "Go to Wallets"), wal.end());
  // A query that matches nothing leaves the palette open on Enter.
  app.palette.open = true;
  names("exit");
  app.execute_palette_command();
  EXPECT_TRUE(app.palette.open);
}

// With an empty query a digit runs the row it numbers, here opening Contacts and closing the
// palette; once letters are typed a digit becomes part of the query.
TEST_F(Routing, PaletteDigitRunsItsRowOrIsTyped) {
  app.handle_key_event(ch(U' '));
  app.handle_key_event(ch(U'3'));
  EXPECT_EQ(app.current_tab, Tab::Contacts);
  EXPECT_FALSE(app.palette.open);
  app.handle_key_event(ch(U' '));
  for (char32_t c : std::u32string(U"gw3")) app.handle_key_event(ch(c));
  EXPECT_EQ(app.palette.query, "gw3");
}

// The balance toggle logs at debug level, so the level is raised to see its entries; each press of
// h flips `hide_balance` and adds exactly one matching line.
TEST_F(Routing, DashboardBalanceToggleLogsOneDebugEntryPerPress) {
  app.config.settings.log_level = vorn_config::LogLevel::Debug;
  app.content_focused = true;
  app.handle_key_event(ch(U'h'));
  EXPECT_TRUE(app.config.settings.hide_balance);
  EXPECT_EQ(app.activity_log.entries.back().message, "Balance display: hidden");
  app.handle_key_event(ch(U'h'));
  EXPECT_EQ(app.activity_log.entries.back().message, "Balance display: visible");
}

// Text-entry views take printable keys, choice views take selection keys, and list or confirm
// views are normal. In EnterPassword, q and Escape neither quit nor take focus away from the
// content.
TEST_F(Routing, InputModeFollowsTheWalletDialogs) {
  app.current_tab = Tab::Wallets;
  const std::vector<std::pair<WalletView, InputMode>> table = {
      {WalletView::List, InputMode::Normal},          {WalletView::SetPassword, InputMode::TextEntry},
      {WalletView::SelectDerivation, InputMode::Choice}, {WalletView::Swap, InputMode::TextEntry},
      {WalletView::DeleteConfirm, InputMode::Normal}, {WalletView::ChangeProtectionSelect, InputMode::Choice},
  };
  for (auto [view, mode] : table) {
    app.wallets_tab.state.view = view;
    EXPECT_EQ(app.current_input_mode(), mode) << debug_name(view);
  }
  app.wallets_tab.state.view = WalletView::EnterPassword;
  app.content_focused = true;
  app.handle_key_event(ch(U'q'));
  app.handle_key_event(code(KeyCode::Escape));
  EXPECT_FALSE(app.should_quit);
  EXPECT_TRUE(app.content_focused);
}

// l on the Requests row only moves focus into the content; the current tab stays Dashboard because
// the selected row was not opened.
TEST_F(Routing, SidebarRightOnRequestsFocusesTheCurrentTab) {
  app.sidebar.selected = 5;  // Requests with no wallets or keys
  ASSERT_EQ(app.sidebar.items[5].kind, SidebarItem::Kind::Requests);
  app.handle_key_event(ch(U'l'));
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(app.current_tab, Tab::Dashboard);
}

// ---- What the tabs share, and the sidebar, the palette and the daemon's events reaching the tabs ----
// What the tabs share is held by the interface and written by the tab that
// loads it; these drive the interface as the human and the daemon do and look
// at what the other parts then show.

vorn_wallet::Wallet pinned_wallet(std::string name, std::uint64_t lamports) {
  // Each wallet gets a fresh uuid and an address built from its name ("Addr" + name), so two test
  // wallets never share an id or address; `pinned` is set true.
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = std::move(name);
  w.public_address = "Addr" + w.name;
  w.balance = lamports;
  w.pinned = true;
  return w;
}

// Valid from an hour ago until 24 hours ahead, so the key counts as currently valid whatever the
// clock reads during the test.
vorn_core::Slk active_key(std::string name) {
  const auto now = vorn_codec::utc_now();
  vorn_core::Slk k;
  k.id = vorn_codec::uuid_v4();
  k.name = std::move(name);
  k.token = "slk_" + k.name;
  k.valid_from = now - std::chrono::hours(1);
  k.valid_until = now + std::chrono::hours(24);
  return k;
}

vorn_wallet::TokenBalance token(std::string mint, std::string symbol) {
  // 1,000,000 base units at 6 decimals, i.e. one whole token; the account is named "Acct" + mint
  // so each mint has its own account.
  auto t = vorn_wallet::make_token_balance(mint, "Acct" + mint, 1'000'000, 6, std::nullopt, std::nullopt);
  t.symbol = std::move(symbol);
  return t;
}

// Unlike `Routing`, replies for the wallet, key, request and contact lists are all set, so any tab
// the tests open can load.
struct Shared : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");

  // The tabs' lists as an empty daemon answers them.
  Shared() {
    for (const char* list : {"WalletList", "SlkList", "ListRequests", "AddressBookList"}) daemon.replies[list] = json("[]");
    daemon.replies["WalletDetails"] = json(R"({"kept_sends":[]})");  // a wallet's view reads its kept sends
    daemon.answer_holdings(0);  // what the delete question reads
  }

  // Runs the palette command named `name`, as choosing it in the palette does.
  void run_palette(std::string_view name) {
    // The command list is refreshed first so `filtered` holds the commands to search by exact
    // name; a name that is not found stops the test instead of passing silently.
    app.refresh_palette_commands();
    for (std::size_t i = 0; i < app.palette.filtered.size(); ++i) {
      if (app.palette.filtered[i].name == name) {
        app.palette.selected = i;
        app.execute_palette_command();
        return;
      }
    }
    vorn_test::stop_test("no palette command " + std::string(name));
  }
  // Moves the sidebar's selection to the first row that `is` picks and presses Enter there.
  template <class Is>
  void enter_sidebar_row(Is is) {
    // Content focus is dropped so Enter goes to the sidebar, and rows are rebuilt from whatever
    // the test put in `app.shared` before searching them.
    app.content_focused = false;
    app.rebuild_sidebar_state();
    for (std::size_t i = 0; i < app.sidebar.items.size(); ++i) {
      if (is(app.sidebar.items[i])) {
        app.sidebar.selected = i;
        app.handle_key_event(code(KeyCode::Enter));
        return;
      }
    }
    vorn_test::stop_test("no such sidebar row");
  }
  std::string sidebar_text() {
    // A 60x30 buffer is wide enough for rows like "Main (devnet) 1 SOL (not current)" to appear
    // whole in the text searched.
    vorn_term::Buffer buffer(vorn_term::Rect{0, 0, 60, 30});
    vorn_term::Frame frame(buffer);
    ui::draw_sidebar(frame, app, buffer.area());
    return vorn_test::buffer_text(buffer);
  }
  void settle(std::function<bool()> done) { ASSERT_TRUE(vorn_test::settle(app, std::move(done))); }
};

// The sidebar reads the wallet list and its marks where the Wallets tab wrote
// them: a refresh the palette asked for shows its spinner, then the figure the
// reloaded list carries, or the last one marked as not current when the chain
// could not be read.
TEST_F(Shared, TheSidebarShowsTheBalanceARefreshLoaded) {
  struct Case {
    std::string name;
    std::uint64_t lamports;  // the figure the reply gives
    bool from_chain;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"read", 2'500'000'000, true, "Main (devnet) 2.5 SOL"},
      {"not read", 1'000'000'000, false, "Main (devnet) 1 SOL (not current)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = pinned_wallet("Main", 1'000'000'000);
    // The loop reuses one app, so shared data and wallet state are reset per case, and the answers
    // are replaced too because they capture this case.
    app.shared = SharedData{};
    app.wallets_tab.state = WalletState{};
    app.shared.wallets = {main};
    auto reloaded = main;
    reloaded.balance = 2'500'000'000;
    daemon.answers["WalletList"] = [reloaded](const zere_zover::DaemonAction&) -> DaemonReply {
      return vorn_test::wallet_list_reply({reloaded});
    };
    std::size_t answered = 0;
    // `answered` counts balance replies; in the "not read" case the reply is marked `from_chain`
    // false with a chain error, which the sidebar must show as the old figure marked not current.
    daemon.answers["WalletBalance"] = [&answered, &c, main](const zere_zover::DaemonAction&) -> DaemonReply {
      ++answered;
      auto figure = main;
      figure.balance = c.lamports;
      auto reply = vorn_test::balance_reply(figure);
      if (!c.from_chain) {
        reply.set("from_chain", vorn_json::Value(false));
        reply.set("chain_error", vorn_json::Value(std::string("timeout")));
      }
      return reply;
    };
    app.rebuild_sidebar_state();
    // Before the refresh the sidebar shows the 1 SOL held in `shared.wallets`.
    EXPECT_NE(sidebar_text().find("Main (devnet) 1 SOL"), std::string::npos) << sidebar_text();

    run_palette("Refresh Balance");
    EXPECT_EQ(app.current_tab, Tab::Wallets);
    // The spinner is only checked if the reply has not been handled yet; if it already has, this
    // step is skipped rather than failed.
    if (answered == 0) {
      // Still out: the sidebar's row spins.
      EXPECT_TRUE(app.shared.balance_refreshing.contains(main.id));
      EXPECT_EQ(sidebar_text().find("1 SOL"), std::string::npos) << sidebar_text();
    }
    settle([&] { return answered == 1 && !app.shared.balance_refreshing.contains(main.id); });
    // Only in the "read" case does the reloaded list's 2.5 SOL replace the stored balance; in the
    // other case the 1 SOL stays and is marked not current.
    if (c.name == "read") settle([&] { return app.shared.wallets.front().balance == reloaded.balance; });
    EXPECT_NE(sidebar_text().find(c.shown), std::string::npos) << sidebar_text();
  }
}

// Choosing a sidebar row opens the tab it belongs to, there: a wallet's row
// its details, a token's row the details on that token, a key's row that key
// in the list, the Logs row the alerts as seen.
TEST_F(Shared, ASidebarRowOpensItsTabThere) {
  const auto first = pinned_wallet("First", 0);
  const auto second = pinned_wallet("Second", 0);
  const auto key_a = active_key("alpha");
  const auto key_b = active_key("beta");
  app.shared.wallets = {first, second};
  std::vector<vorn_wallet::TokenBalance> tokens;
  for (int i = 0; i < 8; ++i) tokens.push_back(token("Mint" + std::to_string(i), "TK" + std::to_string(i)));
  app.shared.token_lists[second.id] = tokens;
  // Expanding the second wallet puts its eight token rows into the sidebar, so a Token row with
  // `token_index` 6 exists.
  app.sidebar.expanded_wallets.insert(second.id);
  app.shared.slks = {key_a, key_b};

  enter_sidebar_row([&](const SidebarItem& row) { return row.kind == Kind::Wallet && row.id == second.id; });
  EXPECT_EQ(app.current_tab, Tab::Wallets);
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Details);
  EXPECT_EQ(app.wallets_tab.state.selected_wallet, 1u);
  EXPECT_EQ(app.wallets_tab.state.details.wallet, second.id);
  EXPECT_FALSE(app.wallets_tab.state.details.token_selection);

  app.wallets_tab.state = WalletState{};
  enter_sidebar_row([](const SidebarItem& row) { return row.kind == Kind::Token && row.token_index == 6; });
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Details);
  EXPECT_EQ(app.wallets_tab.state.details.wallet, second.id);
  EXPECT_EQ(app.wallets_tab.state.details.token_selection, 6u);
  // Opening token 6 selects it and scrolls its details list to 2.
  EXPECT_EQ(app.wallets_tab.state.details.token_scroll, 2u);

  enter_sidebar_row([&](const SidebarItem& row) { return row.kind == Kind::SlkItem && row.id == key_b.id; });
  EXPECT_EQ(app.current_tab, Tab::Keys);
  EXPECT_EQ(app.keys_tab.list.selected, 1u);

  // One warning and one error count as two unseen alerts, shown as "Logs (2)"; opening Logs clears
  // the count and the mark.
  app.log_warn("one");
  app.log_error("two");
  ASSERT_EQ(app.shared.unseen_alerts, 2u);
  EXPECT_NE(sidebar_text().find("Logs (2)"), std::string::npos) << sidebar_text();
  enter_sidebar_row([](const SidebarItem& row) { return row.kind == Kind::Logs; });
  EXPECT_EQ(app.current_tab, Tab::Logs);
  EXPECT_EQ(app.shared.unseen_alerts, 0u);
  EXPECT_EQ(sidebar_text().find("Logs (2)"), std::string::npos) << sidebar_text();
}

// "Go to" in the palette loads again what the tab shows from the daemon;
// going to Logs sees its alerts.
TEST_F(Shared, GoingToATabFromThePaletteLoadsItAgain) {
  struct Case {
    std::string_view command;
    Tab tab;
    std::string_view loads;  // the daemon action sent, or none
  };
  const std::vector<Case> cases = {
      {"Go to Wallets", Tab::Wallets, "WalletList"},      {"Go to Keys (SLK)", Tab::Keys, "SlkList"},
      {"Go to Requests", Tab::Requests, "ListRequests"}, {"Go to Contacts", Tab::Contacts, "AddressBookList"},
      {"Go to Dashboard", Tab::Dashboard, ""},           {"Go to Logs", Tab::Logs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app.log_warn("alert");
    // The number of sent actions is taken before each command so exactly one new action, or none,
    // can be checked afterwards.
    const auto sent = daemon.sent.size();
    run_palette(c.command);
    EXPECT_EQ(app.current_tab, c.tab);
    EXPECT_TRUE(app.content_focused);
    settle([&] { return c.loads.empty() || daemon.count(c.loads) > 0; });
    if (c.loads.empty()) {
      EXPECT_EQ(daemon.sent.size(), sent);
    } else {
      ASSERT_EQ(daemon.sent.size(), sent + 1);
      EXPECT_EQ(zere_zover::name(daemon.sent.back()), c.loads);
    }
    // An alert is logged before every case and only going to Logs clears it; the count is reset so
    // the next case starts from zero.
    EXPECT_EQ(app.shared.unseen_alerts, c.tab == Tab::Logs ? 0u : 1u);
    app.shared.unseen_alerts = 0;
  }
}

// The palette's wallet commands open what their key on the wallet list opens.
TEST_F(Shared, ThePalettesWalletCommandsOpenTheirDialog) {
  struct Case {
    std::string_view command;
    WalletView view;
  };
  const std::vector<Case> cases = {
      {"Create Wallet", WalletView::SelectChainNetwork}, {"Import Wallet", WalletView::SelectChainNetwork},
      {"Send Funds", WalletView::Transfer},              {"Receive Funds", WalletView::Receive},
      {"Export Seed/Key", WalletView::EnterPassword},    {"Rename Wallet", WalletView::Details},
      {"Delete Wallet", WalletView::DeleteConfirm},
  };
  const auto main = pinned_wallet("Main", 0);
  app.shared.wallets = {main};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    app.wallets_tab.state = WalletState{};
    app.current_tab = Tab::Dashboard;
    run_palette(c.command);
    EXPECT_EQ(app.current_tab, Tab::Wallets);
    EXPECT_TRUE(app.content_focused);
    EXPECT_EQ(app.wallets_tab.state.view, c.view);
  }
  // Create and Import open the same view, so `create_mode` tells them apart; Send and Export pick
  // up the only wallet as their target.
  app.wallets_tab.state = WalletState{};
  run_palette("Import Wallet");
  EXPECT_FALSE(app.wallets_tab.state.creation.create_mode);
  run_palette("Create Wallet");
  EXPECT_TRUE(app.wallets_tab.state.creation.create_mode);
  run_palette("Send Funds");
  EXPECT_EQ(app.wallets_tab.state.transfer.wallet, main.id);
  run_palette("Export Seed/Key");
  EXPECT_EQ(app.wallets_tab.state.secrets.wallet, main.id);
}

// The daemon's events reach the tabs that show what changed, each list loaded
// once however many events said so; a WalletConnect event reaches the DApps tab.
TEST_F(Shared, DaemonEventsReachTheTabsThatShowWhatChanged) {
  using zere_zover::DaemonEventType;
  // Two BalanceUpdated events should lead to one WalletList load: `pending` collects the refreshes
  // the events ask for, so repeats are merged.
  PendingRefreshes pending;
  const std::vector<zere_zover::DaemonEvent> events = {
      {DaemonEventType::BalanceUpdated, vorn_json::Value{}},
      {DaemonEventType::BalanceUpdated, vorn_json::Value{}},
      {DaemonEventType::SlkChanged, vorn_json::Value{}},
      {DaemonEventType::WcSessionEvent, json(R"({"kind":"Log","level":"error","message":"WC: relay dropped"})")},
  };
  std::size_t next = 0;
  drain_daemon_events(
      app, pending,
      [&]() -> std::optional<zere_zover::DaemonEvent> {
        if (next == events.size()) return std::nullopt;
        return events[next++];
      },
      Clock::now());
  settle([&] { return daemon.count("WalletList") > 0 && daemon.count("SlkList") > 0; });
  EXPECT_EQ(daemon.count("WalletList"), 1u);
  EXPECT_EQ(daemon.count("SlkList"), 1u);
  // No event concerned requests, so their list is never loaded; the WalletConnect Log event's
  // message goes straight into the activity log.
  EXPECT_EQ(daemon.count("ListRequests"), 0u);
  EXPECT_EQ(app.activity_log.entries.back().message, "WC: relay dropped");
}

}  // namespace

}  // namespace routing_test
