// The Details and History keys: cluster cycle, settings edits, token focus,
// copy, and the history rows' keys.
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "port_settle.hpp"
#include "json/parse.hpp"
#include "proto/daemon_records.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/daemon_port.hpp"
#include "tui_test_helpers.hpp"

namespace wallet_details_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using zere_zover::DaemonAction;

namespace {

struct DetailsKeys : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // The port is DaemonPort::test_hook_jobs_in_place over the fake daemon's handler, and the socket
  // path lies under /nonexistent; every action the tests send is recorded in daemon.sent and
  // answered from the fake's replies and answers.
  App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                        "/nonexistent/vorn.sock");
  // Every text the clipboard was handed, in order; the copy checks compare against this list
  // instead of any system clipboard.
  std::vector<std::string> copied;
  // The test's own copy of the wallet; app.shared.wallets holds a separate copy, so a change here
  // reaches the app only through the WalletList answer or when a test assigns the list again, as
  // the custom-URL and custom-cluster tests do.
  vorn_wallet::Wallet w;

  void SetUp() override {
    daemon.confirm({"WalletUpdateSettings"});
    // The clipboard's writer records the text and reports success, so a copy key never fails in
    // these tests.
    app.clipboard = Clipboard{[this](std::string_view t) -> std::expected<void, std::string> {
                                copied.emplace_back(t);
                                return {};
                              },
                              {}};
    // A fresh random id for each test's wallet.
    w.id = vorn_codec::uuid_v4();
    w.name = "Main";
    w.public_address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
    app.shared.wallets = {w};
    app.wallets_tab.state.view = WalletView::Details;
    app.wallets_tab.state.details.wallet = w.id;  // as Enter on the list opens them
    // Each settings update is followed by a reload: answer it with the wallet as changed.
    daemon.answers["WalletList"] = [this](const DaemonAction&) -> DaemonReply {
      // The action before this reload.
      if (daemon.sent.size() < 2) return vorn_test::wallet_list_reply({w});
      // The last entry is taken as this WalletList itself, so the one before it is the action that
      // caused the reload.
      const auto& last = daemon.sent[daemon.sent.size() - 2];
      if (const auto* u = std::get_if<DaemonAction::WalletUpdateSettings>(&last.kind)) {
        w.custom_cluster = u->cluster;
        w.custom_rpc_url = u->custom_rpc_url;
        // A missing auto-refresh value is stored as 0, the value the edit prompt calls disabled.
        w.auto_refresh_secs = u->auto_refresh_secs.value_or(0);
      }
      return vorn_test::wallet_list_reply({w});
    };
  }
  // A key straight to the details view, then the UI loop's passes that bring what it asked.
  void key(KeyEvent k) {
    // The handler is called directly rather than through app.handle_key_event, so the Wallets tab
    // need not be current; pump then runs the passes that bring each reply, the reload included,
    // before the next key.
    handle_details_key(app.wallets_tab, vorn_test::WalletsUses(app), k);
    vorn_test::pump(app);
  }
  void press(KeyCode c) { key(KeyEvent::code_only(c)); }
  void type(std::string_view text) {
    // One key per byte; every text typed here is ASCII, so a byte is a whole character.
    for (char c : text) key(KeyEvent::character(static_cast<char32_t>(c)));
  }
  // Every WalletUpdateSettings sent so far, oldest first, read from the fake daemon's record.
  std::vector<DaemonAction::WalletUpdateSettings> updates() const {
    std::vector<DaemonAction::WalletUpdateSettings> out;
    for (const auto& a : daemon.sent) {
      if (const auto* u = std::get_if<DaemonAction::WalletUpdateSettings>(&a.kind)) out.push_back(*u);
    }
    return out;
  }
};

TEST_F(DetailsKeys, NetworkRowCyclesTheClusterAndKeepsTheCustomUrlOnlyForCustom) {
  w.custom_rpc_url = "https://rpc.example";
  app.shared.wallets = {w};
  // Each Enter's reload writes the new cluster into w, so the next Enter cycles on from it: devnet
  // to testnet, mainnet, custom, then devnet again.
  for (int i = 0; i < 4; ++i) press(KeyCode::Enter);
  const auto sent = updates();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].cluster, "testnet");
  EXPECT_EQ(sent[1].cluster, "mainnet");
  EXPECT_EQ(sent[2].cluster, "custom");
  EXPECT_EQ(sent[3].cluster, "devnet");
  // The custom URL set before the first Enter is not sent with testnet: only the custom cluster
  // carries one.
  EXPECT_FALSE(sent[0].custom_rpc_url);
  EXPECT_EQ(sent[2].custom_rpc_url, std::nullopt);  // cleared by the move to mainnet before
  EXPECT_FALSE(sent[3].custom_rpc_url);
  // The status names the cluster reached in capitals.
  EXPECT_EQ(app.wallets_tab.status().text, "Network: DEVNET");
}

TEST_F(DetailsKeys, CustomRpcUrlAndAutoRefreshAreEditedAndSaved) {
  // A custom cluster written "Custom" is kept as written: the update after the URL edit sends it
  // back unchanged.
  w.custom_cluster = "Custom";
  app.shared.wallets = {w};
  // Down reaches the RPC row, which opens for editing because the cluster is custom.
  press(KeyCode::Down);
  press(KeyCode::Enter);
  ASSERT_TRUE(app.wallets_tab.state.details.editing);
  EXPECT_EQ(app.current_input_mode(), InputMode::Normal);  // the tab is not current here
  type("https://rpc.local");
  press(KeyCode::Enter);
  EXPECT_FALSE(app.wallets_tab.state.details.editing);
  EXPECT_EQ(updates().back().custom_rpc_url, "https://rpc.local");
  EXPECT_EQ(updates().back().cluster, "Custom");
  press(KeyCode::Down);
  press(KeyCode::Enter);
  // Three Backspaces, then x: the field no longer reads as a number, so Enter is refused and
  // editing stays open.
  for (int i = 0; i < 3; ++i) press(KeyCode::Backspace);
  type("x");
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.status().text, "Invalid number. Enter seconds (0 to disable)");
  EXPECT_TRUE(app.wallets_tab.state.details.editing);
  press(KeyCode::Backspace);
  // Spaces on both sides are allowed: the saved value is 120.
  type(" 120 ");
  press(KeyCode::Enter);
  EXPECT_EQ(updates().back().auto_refresh_secs, 120u);
  // The URL saved earlier travels with the refresh update, because the reload had written it into
  // w.
  EXPECT_EQ(updates().back().custom_rpc_url, "https://rpc.local");
  EXPECT_EQ(app.wallets_tab.status().text, "Setting saved");
}

TEST_F(DetailsKeys, RpcRowOfANamedClusterIsNotEditable) {
  // The default cluster is a named one, so its RPC row refuses editing and has nothing to copy.
  press(KeyCode::Down);
  press(KeyCode::Enter);
  EXPECT_FALSE(app.wallets_tab.state.details.editing);
  EXPECT_EQ(app.wallets_tab.status().text, "RPC is auto-set for this cluster. Select CUSTOM to edit.");
  key(KeyEvent::character(U'c'));
  EXPECT_EQ(app.wallets_tab.status().text, "Nothing to copy");
  // Two rows further down is the row whose copy is the wallet's public address.
  press(KeyCode::Down);
  press(KeyCode::Down);
  key(KeyEvent::character(U'c'));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0], w.public_address);
}

TEST_F(DetailsKeys, TokenFocusScrollsFiveRows) {
  // Seven tokens whose amounts run from 7 down to 1.
  std::vector<vorn_wallet::TokenBalance> tokens(7);
  for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i].amount = 7 - i;
  app.shared.token_lists[w.id] = tokens;
  press(KeyCode::Tab);
  ASSERT_EQ(app.wallets_tab.state.details.token_selection, 0u);
  // End selects the last of seven; with five rows shown, a scroll of 2 shows rows 2 to 6.
  press(KeyCode::End);
  EXPECT_EQ(app.wallets_tab.state.details.token_selection, 6u);
  EXPECT_EQ(app.wallets_tab.state.details.token_scroll, 2u);
  // The selection is moved by hand to 2 while the scroll stays 2; Up to 1 takes the window up with
  // it, so the scroll becomes 1.
  app.wallets_tab.state.details.token_selection = 2;
  press(KeyCode::Up);
  EXPECT_EQ(app.wallets_tab.state.details.token_selection, 1u);
  EXPECT_EQ(app.wallets_tab.state.details.token_scroll, 1u);
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::TokenDetails);
}

TEST_F(DetailsKeys, TabWithoutLoadedTokensDoesNothingAndOLoadsThem) {
  // The job reads the daemon's reply as the daemon writes it.
  std::vector<zere_zover::TokenBalanceResponse> listed = {
      {"MintA", "AccountA", 2'500'000, "2.5", 6, std::string("TTK"), std::string("Test Token")},
      {"MintB", "AccountB", 0, "0", 2, std::nullopt, std::nullopt}};
  // The reply is the JSON array the daemon's own encoding makes from these records, so the job
  // parses the real shape.
  const vorn_json::Value reply = zere_zover::to_list_value<zere_zover::TokenBalanceResponse>(listed);
  daemon.replies["WalletTokenList"] = reply;
  // No token list is loaded, so Tab leaves nothing selected.
  press(KeyCode::Tab);
  EXPECT_FALSE(app.wallets_tab.state.details.token_selection);
  // On a pass before the one that brings the list.
  handle_details_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::character(U'o'));
  // Before drain the request is out and the wallet is marked loading, but its reply is not yet
  // applied.
  EXPECT_EQ(app.wallets_tab.status().text, "Loading token accounts...");
  ASSERT_EQ(daemon.count("WalletTokenList"), 1u);
  EXPECT_TRUE(app.wallets_tab.state.tokens_loading.contains(w.id));
  // drain applies the waiting reply: two accounts, MintB's zero amount counted as the one empty.
  app.port->drain(app);
  EXPECT_EQ(app.wallets_tab.status().text, "Found 2 token accounts (1 empty)");
  ASSERT_TRUE(app.shared.token_lists.contains(w.id));
  const auto& tokens = app.shared.token_lists.at(w.id);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].amount_ui, "2.5");
  EXPECT_EQ(tokens[0].decimals, 6);
  EXPECT_EQ(tokens[0].symbol, "TTK");
  EXPECT_EQ(tokens[1].token_account, "AccountB");
}

TEST_F(DetailsKeys, HistoryKeysCopyTheSignatureAndItsExplorerLink) {
  app.wallets_tab.state.view = WalletView::History;
  vorn_db::TransactionRow a, b;
  a.signature = "SigA";
  b.signature = "SigB";
  app.wallets_tab.state.history.rows = {a, b};
  handle_history_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::character(U'j'));
  // j moves from row 0 to 1; the second j, on the last row, leaves it there: the selection stops
  // at the end.
  handle_history_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::character(U'j'));
  EXPECT_EQ(app.wallets_tab.state.history.selected, 1u);
  handle_history_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::character(U'c'));
  // c copies the selected row's signature, e the explorer link the config builds for it.
  handle_history_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::character(U'e'));
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0], "SigB");
  EXPECT_EQ(copied[1], app.config.wallet.solana.explorer_tx_url("SigB"));
  // Escape returns to the list and empties the loaded rows.
  handle_history_key(app.wallets_tab, vorn_test::WalletsUses(app), KeyEvent::code_only(KeyCode::Escape));
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_TRUE(app.wallets_tab.state.history.rows.empty());
}

TEST_F(DetailsKeys, HistoryReloadAppliesOnlyToTheShownWallet) {
  app.wallets_tab.state.history.wallet_id = w.id;
  app.wallets_tab.state.history.selected = 5;
  vorn_db::TransactionRow row;
  row.signature = "S";
  // A reload for a different wallet is dropped: the rows stay empty.
  handle_rpc_result(app.wallets_tab, vorn_test::WalletsUses(app), HistoryReloaded{vorn_codec::uuid_v4(), {row}});
  EXPECT_TRUE(app.wallets_tab.state.history.rows.empty());
  // Rows for the shown wallet apply, and the selection of 5, past the two rows, is pulled back to
  // the last, 1.
  handle_rpc_result(app.wallets_tab, vorn_test::WalletsUses(app), HistoryReloaded{w.id, {row, row}});
  EXPECT_EQ(app.wallets_tab.state.history.rows.size(), 2u);
  EXPECT_EQ(app.wallets_tab.state.history.selected, 1u);
}

}  // namespace

}  // namespace wallet_details_test
