#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "tui/app.hpp"
#include "tui_test_helpers.hpp"

namespace routing_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_test::ch;
using vorn_test::ctrl;
using vorn_test::code;

namespace {

struct Routing : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  void SetUp() override {
    // The tabs opened from the palette load their lists.
    daemon.replies["AddressBookList"] = vorn_test::json("[]");
    daemon.replies["ListRequests"] = vorn_test::json("[]");
    app.rebuild_sidebar_state();
  }
};

TEST_F(Routing, FreshAppShowsDashboardWithSidebarFocusedAndOneEntry) {
  EXPECT_EQ(app.current_tab, Tab::Dashboard);
  EXPECT_FALSE(app.content_focused);
  EXPECT_FALSE(app.show_help);
  ASSERT_EQ(app.activity_log.entries.size(), 1u);
  EXPECT_EQ(app.activity_log.entries[0].message, "VORN TUI started. Waiting for requests...");
}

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

TEST_F(Routing, HidingTheFocusedSidebarMovesFocusAndCtrlMBringsItBack) {
  app.handle_key_event(ctrl(U'b'));
  EXPECT_TRUE(app.sidebar.collapsed);
  EXPECT_TRUE(app.content_focused);
  app.handle_key_event(ctrl(U'm'));
  EXPECT_FALSE(app.sidebar.collapsed);
  EXPECT_FALSE(app.content_focused);
}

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

TEST_F(Routing, PaletteDigitRunsItsRowOrIsTyped) {
  app.handle_key_event(ch(U' '));
  app.handle_key_event(ch(U'3'));
  EXPECT_EQ(app.current_tab, Tab::Contacts);
  EXPECT_FALSE(app.palette.open);
  app.handle_key_event(ch(U' '));
  for (char32_t c : std::u32string(U"gw3")) app.handle_key_event(ch(c));
  EXPECT_EQ(app.palette.query, "gw3");
}

TEST_F(Routing, DashboardBalanceToggleLogsOneDebugEntryPerPress) {
  app.config.settings.log_level = vorn_config::LogLevel::Debug;
  app.content_focused = true;
  app.handle_key_event(ch(U'h'));
  EXPECT_TRUE(app.config.settings.hide_balance);
  EXPECT_EQ(app.activity_log.entries.back().message, "Balance display: hidden");
  app.handle_key_event(ch(U'h'));
  EXPECT_EQ(app.activity_log.entries.back().message, "Balance display: visible");
}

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

TEST_F(Routing, SidebarRightOnRequestsFocusesTheCurrentTab) {
  app.sidebar.selected = 5;  // Requests with no wallets or keys
  ASSERT_EQ(app.sidebar.items[5].kind, SidebarItem::Kind::Requests);
  app.handle_key_event(ch(U'l'));
  EXPECT_TRUE(app.content_focused);
  EXPECT_EQ(app.current_tab, Tab::Dashboard);
}

}  // namespace

}  // namespace routing_test
