// What the tabs share is held by the interface and written by the tab that
// loads it; the sidebar, the palette and the daemon's events reach the tabs
// through their interface. These tests drive the interface as the human and
// the daemon do and look at what the other parts then show.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fake_daemon.hpp"
#include "golden.hpp"
#include "port_settle.hpp"
#include "term/frame.hpp"
#include "tui/daemon_events.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"

namespace shared_data_test {

using namespace vorn::tui;
using Kind = SidebarItem::Kind;
using vorn_config::KeyCode;
using vorn_test::code;
using vorn_test::json;

namespace {

vorn_wallet::Wallet pinned_wallet(std::string name, std::uint64_t lamports) {
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = std::move(name);
  w.public_address = "Addr" + w.name;
  w.balance = lamports;
  w.pinned = true;
  return w;
}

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
  auto t = vorn_wallet::make_token_balance(mint, "Acct" + mint, 1'000'000, 6, std::nullopt, std::nullopt);
  t.symbol = std::move(symbol);
  return t;
}

struct Shared : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");

  // Runs the palette command named `name`, as choosing it in the palette does.
  void run_palette(std::string_view name) {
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
    std::string balance_reply;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"read", R"({"balance_lamports":2500000000})", "Main (devnet) 2.5 SOL"},
      {"not read", R"({"balance_lamports":1000000000,"from_chain":false,"chain_error":"timeout"})",
       "Main (devnet) 1 SOL (not current)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto main = pinned_wallet("Main", 1'000'000'000);
    app.shared = SharedData{};
    app.wallets_tab.state = WalletState{};
    app.shared.wallets = {main};
    auto reloaded = main;
    reloaded.balance = 2'500'000'000;
    daemon.answers["WalletList"] = [reloaded](const zere_zover::DaemonAction&) -> DaemonReply {
      return vorn_test::wallet_list_reply({reloaded});
    };
    std::size_t answered = 0;
    daemon.answers["WalletBalance"] = [&answered, &c](const zere_zover::DaemonAction&) -> DaemonReply {
      ++answered;
      return json(c.balance_reply);
    };
    app.rebuild_sidebar_state();
    EXPECT_NE(sidebar_text().find("Main (devnet) 1 SOL"), std::string::npos) << sidebar_text();

    run_palette("Refresh Balance");
    EXPECT_EQ(app.current_tab, Tab::Wallets);
    if (answered == 0) {
      // Still out: the sidebar's row spins.
      EXPECT_TRUE(app.shared.balance_refreshing.contains(main.id));
      EXPECT_EQ(sidebar_text().find("1 SOL"), std::string::npos) << sidebar_text();
    }
    settle([&] { return answered == 1 && !app.shared.balance_refreshing.contains(main.id); });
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
  EXPECT_EQ(app.wallets_tab.state.details.token_scroll, 2u);

  enter_sidebar_row([&](const SidebarItem& row) { return row.kind == Kind::SlkItem && row.id == key_b.id; });
  EXPECT_EQ(app.current_tab, Tab::Keys);
  EXPECT_EQ(app.keys_tab.list.selected, 1u);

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
  EXPECT_EQ(daemon.count("ListRequests"), 0u);
  EXPECT_EQ(app.activity_log.entries.back().message, "WC: relay dropped");
}

}  // namespace

}  // namespace shared_data_test
