// The Wallets tab: dialog geometry, job results, the creation and import
// flows against a recording daemon, and golden renders of the dialogs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../support/private_key_file.hpp"
#include "port_settle.hpp"
#include "codec/bytes.hpp"
#include "core/landing.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "service/kept_sends.hpp"
#include "swap_review_fixture.hpp"
#include "fake_daemon.hpp"
#include "golden.hpp"
#include "json/parse.hpp"
#include "term/frame.hpp"
#include "tui/wallets/qr_code.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/ui.hpp"
#include "tui_test_helpers.hpp"
#include "wallet/http_client.hpp"
#include "wallet/keys.hpp"
#include "tui/daemon_port.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/theme.hpp"

namespace wallets_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_term::Buffer;
using vorn_term::Rect;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

constexpr std::string_view kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

vorn_wallet::Wallet wallet(std::string name, std::string address, std::uint64_t lamports = 0) {
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = std::move(name);
  w.public_address = std::move(address);
  w.balance = lamports;
  return w;
}

struct Wallets : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // Jobs run in place; their results wait for the next drain, as they would arrive: later.
  App app = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                        "/nonexistent/vorn.sock");

  void SetUp() override {
    confirm_wallet_steps(daemon);
    daemon.replies["WalletTokenList"] = json("[]");
    daemon.replies["WalletDetails"] = json(R"({"kept_sends":[]})");  // no send kept for the wallet's view
    app.current_tab = Tab::Wallets;
    app.content_focused = true;
  }
  // The steps of a creation, a rename, a pin or a delete, and the list read
  // after them (empty, as the tests read it).
  static void confirm_wallet_steps(vorn_test::FakeDaemon& d) {
    d.confirm({"WalletDelete", "WalletUpdateSettings", "WalletPin", "WalletRename", "WalletChangeProtection"});
    d.replies["WalletList"] = json("[]");
  }
  // What a wallet taken back holds: an imported one may hold funds already.
  static void answer_what_it_holds(vorn_test::FakeDaemon& d) { d.answer_holdings(kHeldLamports, {held_token()}); }
  static constexpr std::uint64_t kHeldLamports = 7'000;
  static zere_zover::TokenBalanceResponse held_token() {
    return {"MintAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "Acct1", 500, "5.00", 2, std::string("TOK"), std::nullopt};
  }
  // A take-back tells the daemon what the wallet holds and its name, as the
  // daemon needs them to delete a wallet that holds anything.
  static void expect_told_what_it_holds(const zere_zover::DaemonAction::WalletDelete& undo) {
    EXPECT_EQ(undo.shown_lamports, kHeldLamports);
    EXPECT_EQ(undo.shown_tokens, (std::map<std::string, std::string>{{held_token().mint, "5.00"}}));
    EXPECT_EQ(undo.typed_name, "Main");
  }
  void run_jobs() { vorn_test::pump(app); }
  void type(std::string_view text) {
    for (char c : text) vorn_test::press(app, ch(static_cast<char32_t>(c)));
  }
  void press(KeyCode c) { vorn_test::press(app, code(c)); }
  // A new wallet named "Main" up to its key file's path.
  void to_key_file_path() {
    type("n");
    press(KeyCode::Enter);
    type("Main");
    press(KeyCode::Enter);
    type("k");
    ASSERT_EQ(app.wallets_tab.state.view, WalletView::EnterKeyFilePath);
  }
  const zere_zover::DaemonAction::WalletImport* sent_import() const {
    for (const auto& a : daemon.sent) {
      if (const auto* i = std::get_if<zere_zover::DaemonAction::WalletImport>(&a.kind)) return i;
    }
    return nullptr;
  }
};

// ---- Geometry of the dialog frame ----

TEST(DialogFrame, CentredPopupsOnAHundredByThirty) {
  const Rect area{0, 0, 100, 30};
  EXPECT_EQ(ui::centered_popup(area, 50, 14), (Rect{25, 8, 50, 14}));
  EXPECT_EQ(ui::centered_popup(area, 50, 12), (Rect{25, 9, 50, 12}));
  EXPECT_EQ(ui::centered_popup(Rect{0, 0, 101, 30}, 50, 12).x, 25);
  EXPECT_EQ(ui::centered_popup(area, 75, 34), (Rect{12, 0, 75, 30}));  // Details on 30 rows: whole height
  EXPECT_EQ(ui::centered_popup(Rect{0, 0, 1000, 50}, 90, 10).width, 900);
}

TEST(DialogFrame, ComputedHeights) {
  vorn_test::FakeDaemon d;
  App app = App::create(vorn_config::Config{}, d.port(), "/x");
  auto& w = app.wallets_tab.state;
  w.view = WalletView::ImportSelectCandidate;
  for (const auto& [n, height] : std::vector<std::pair<std::size_t, std::uint16_t>>{{1, 11}, {5, 23}, {6, 24}, {7, 24}}) {
    w.creation.derivation_candidates.clear();
    for (std::size_t i = 0; i < n; ++i) w.creation.derivation_candidates.emplace_back();
    EXPECT_EQ(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 30})->height, height) << n;
  }
  w.view = WalletView::ImportSeed;
  EXPECT_EQ(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 30})->height, 17);
  w.creation.manual_derivation = true;
  EXPECT_EQ(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 30})->height, 19);
  w.view = WalletView::History;
  EXPECT_EQ(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 12})->height, 10);
  EXPECT_EQ(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 40})->height, 36);
  w.view = WalletView::List;
  EXPECT_FALSE(ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 30}));
}

TEST(DialogFrame, EveryViewButTheListHasATitle) {
  vorn_test::FakeDaemon d;
  App app = App::create(vorn_config::Config{}, d.port(), "/x");
  for (std::size_t v = 1; v < kWalletViewCount; ++v) {
    app.wallets_tab.state.view = static_cast<WalletView>(v);
    auto f = ui::dialog_frame(vorn_test::wallet_screen(app), Rect{0, 0, 100, 30});
    ASSERT_TRUE(f) << debug_name(app.wallets_tab.state.view);
    EXPECT_FALSE(f->title.empty()) << debug_name(app.wallets_tab.state.view);
  }
}

TEST(DialogFrame, SpinnerWrapsNegativeIndexes) {
  EXPECT_EQ(ui::spinner_glyph(-1), "⠏");
  EXPECT_EQ(ui::spinner_glyph(127), "⠧");
  EXPECT_EQ(ui::spinner_glyph(0), "⠋");
}

TEST(DialogFrame, ReceiveIsTallEnoughOnlyWithRoomForTheCode) {
  EXPECT_EQ(ui::receive_dialog_frame(25, 40).height, 36);
  EXPECT_EQ(ui::receive_dialog_frame(25, 39).height, 12);
  EXPECT_EQ(ui::receive_dialog_frame(std::nullopt, 60).height, 12);
}

// ---- QR code ----

TEST(QrCode, LinesAreHalfBlockPairsWithAQuietZone) {
  const std::string address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  auto rows = ui::qr_module_rows(address);
  ASSERT_TRUE(rows);
  const std::size_t w = rows->size();
  auto lines = ui::render_qr_lines(address, Theme::build(vorn_config::ThemeFlavor::Mocha, false));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), (w + 3) / 2);
  for (const auto& line : *lines) {
    ASSERT_EQ(line.spans.size(), w + 2);
    EXPECT_EQ(line.spans.front().content, " ");
    EXPECT_EQ(line.spans.back().content, " ");
  }
  // The top quiet row leaves only lower halves on the first line.
  for (const auto& s : lines->front().spans) EXPECT_TRUE(s.content == " " || s.content == "▄");
  // Line k holds padded rows 2k and 2k+1: module row 0 is the lower half of line 0.
  for (std::size_t x = 0; x < w; ++x) {
    EXPECT_EQ(lines->front().spans[x + 1].content == "▄", (*rows)[0][x]) << x;
  }
}

// ---- Texts of the job results ----

TEST(JobResults, SolAmountsAndShortSignatures) {
  EXPECT_EQ(sol_text(1'500'000'000), "1.5");
  EXPECT_EQ(sol_text(1'000'000'000), "1");
  EXPECT_EQ(sol_text(500'000'000), "0.5");
  EXPECT_EQ(sol_text(1), "0.000000001");
  const std::string sig(88, 'a');
  EXPECT_EQ(short_signature(std::string(8, 'x') + std::string(72, 'm') + std::string(8, 'y')), "xxxxxxxx...yyyyyyyy");
  EXPECT_EQ(short_signature("abcd"), "abcd...abcd");
  EXPECT_EQ(short_signature(sig).size(), 19u);
}

TEST(JobResults, TokensSortLargestFirstAndCount) {
  std::vector<vorn_wallet::TokenBalance> tokens;
  for (auto [amount, mint] : std::vector<std::pair<std::uint64_t, const char*>>{{5, "a"}, {0, "b"}, {7, "c"}, {5, "d"}}) {
    vorn_wallet::TokenBalance t;
    t.amount = amount;
    t.mint = mint;
    tokens.push_back(t);
  }
  sort_tokens_largest_first(tokens);
  std::string order;
  for (const auto& t : tokens) order += t.mint;
  EXPECT_EQ(order, "cadb");
  EXPECT_EQ(tokens_found_text(1, 1), "Found 1 token account (1 empty)");
  EXPECT_EQ(tokens_found_text(3, 0), "Found 3 token accounts (0 empty)");
  EXPECT_EQ(tokens_found_text(0, 0), "No token accounts found");
}

TEST(JobResults, HistoryWriterStopsAtTheFirstFailedInsertAndStillReloads) {
  std::vector<std::string> written;
  std::uint32_t asked_limit = 0;
  HistoryStore store;
  store.insert = [&](const vorn_db::TransactionRow& r) -> std::expected<void, std::string> {
    if (r.signature == "s3") return std::unexpected(std::string("disk full"));
    written.push_back(r.signature);
    return {};
  };
  store.read = [&](const std::string&, std::uint32_t limit) -> std::expected<std::vector<vorn_db::TransactionRow>, std::string> {
    asked_limit = limit;
    vorn_db::TransactionRow row;
    row.signature = "stored";
    return std::vector<vorn_db::TransactionRow>{row};
  };
  std::vector<vorn_db::TransactionRow> rows(5);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].signature = "s" + std::to_string(i + 1);
  auto stored = write_history_cache(store, rows, "addr", vorn_codec::uuid_v4());
  EXPECT_EQ(written, (std::vector<std::string>{"s1", "s2"}));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 1u);
  EXPECT_EQ(asked_limit, 200u);
}

TEST(JobResults, HistoryCells) {
  vorn_db::TransactionRow row;
  row.timestamp = 0;
  row.direction = "received";
  row.amount = -5'000'000;
  row.counterparty = std::string(44, 'C');
  row.success = false;
  EXPECT_EQ(ui::history_cells(row),
            (std::vector<std::string>{"1970-01-01 00:00", "↓", "-0.0050 SOL", "CCCCCC...CCCC", "FAIL"}));
  row.token_mint = "mint";
  row.amount = 1'500'000;
  row.token_symbol = "USDC";
  row.direction = "other";
  row.counterparty = "short";
  row.timestamp.reset();
  EXPECT_EQ(ui::history_cells(row), (std::vector<std::string>{"---", "?", "1500000 USDC", "short", "FAIL"}));
}

TEST_F(Wallets, BalanceResultSaysSolAndLamportsAndReloadsTheList) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  daemon.keep_wallets_of(app);
  app.shared.balance_refreshing.insert(w.id);
  handle_rpc_result(app.wallets_tab, vorn_test::WalletsUses(app), BalanceResult{w.id, "devnet", 1'500'000'000});
  EXPECT_EQ(app.wallets_tab.status().text, "Balance: 1.5 SOL");
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Success);
  EXPECT_EQ(app.activity_log.entries.back().message, "Balance refreshed on devnet: 1500000000 lamports (1.5 SOL)");
  EXPECT_FALSE(app.shared.balance_refreshing.contains(w.id));
  EXPECT_EQ(daemon.count("WalletList"), 1u);
  handle_rpc_result(app.wallets_tab, vorn_test::WalletsUses(app),
                    BalanceResult{w.id, "devnet", std::unexpected(std::string("boom"))});
  EXPECT_EQ(app.wallets_tab.status().text, "Refresh failed: boom; the balance shown is not current");
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Error);  // a failure never shows "[OK]"
  // The figure shown stays the last known one, marked with when it was read.
  EXPECT_TRUE(app.wallets_tab.state.balance_note(app.shared, w.id).starts_with(" (not current, read "))
      << app.wallets_tab.state.balance_note(app.shared, w.id);
  handle_rpc_result(app.wallets_tab, vorn_test::WalletsUses(app), BalanceResult{w.id, "devnet", 1'500'000'000});
  EXPECT_EQ(app.wallets_tab.state.balance_note(app.shared, w.id), "");
}

TEST_F(Wallets, TransferResultLeavesAFlowTheHumanAlreadyLeft) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  app.wallets_tab.state.view = WalletView::Details;
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);  // read again after the transfer
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, "Rcpt", "0.5", {std::string("S1gnature000000000000"), std::nullopt}});
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Details);
  EXPECT_EQ(app.activity_log.entries.back().amount, "0.5");
  EXPECT_EQ(app.activity_log.entries.back().recipient, "Rcpt");
  app.wallets_tab.state.view = WalletView::TransferPassword;
  app.wallets_tab.state.transfer.wallet = w.id;
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, "Rcpt", "0.5", {std::nullopt, std::string("no funds")}});
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_EQ(app.wallets_tab.status().text, "Transfer failed: no funds");
}

// A send the network took without confirming it is said as such, with its
// signature, and the balance is read again.
TEST_F(Wallets, ATransferThatMayHaveLandedIsNeitherDoneNorFailed) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  const std::string error = "Send failed: RPC error: Transaction failed: timed out" + vorn_core::may_have_landed_note("5xSig");
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, "Rcpt", "0.5", {std::nullopt, error}});
  EXPECT_EQ(app.wallets_tab.status().text, vorn_core::may_have_landed_text("5xSig"));
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Warning);
  run_jobs();
  EXPECT_EQ(daemon.count("WalletBalance"), 1u) << "the balance is read again";
}

// The daemon held the transfer for an earlier send of the same payment that
// may still land: the review stays, names the earlier send, and confirming
// again sends it naming that send back.
TEST_F(Wallets, AHeldTransferStaysForReviewAndConfirmingAgainNamesTheEarlierSend) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  auto& t = app.wallets_tab.state.transfer;
  app.wallets_tab.state.view = WalletView::TransferConfirm;
  t.wallet = w.id;
  t.recipient = vorn_term::TextInput("Rcpt");
  t.amount = vorn_term::TextInput("0.30");
  const std::string held = "Daemon error: " + vorn_core::held_for_earlier_text("5xEarlier");
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, "Rcpt", "0.30", {std::nullopt, held}});
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::TransferConfirm);
  // Said in the review (its own line stays for what a key is answered).
  const std::string said = app.wallets_tab.state.transfer.held_text;
  EXPECT_NE(said.find("(signature 5xEarlier)"), std::string::npos) << said;
  daemon.replies["WalletSend"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("Send failed: no funds"));
  execute_tui_send(app.wallets_tab, vorn_test::WalletsUses(app), nullptr);
  run_jobs();
  ASSERT_EQ(daemon.count("WalletSend"), 1u);
  const auto* sent = std::get_if<zere_zover::DaemonAction::WalletSend>(&daemon.sent.back().kind);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->send_despite, std::optional<std::string>("5xEarlier"));
  EXPECT_EQ(sent->amount, "0.30");
}

// A transfer whose answer was lost with the connection to the daemon may have
// paid: said as such, never as failed, and not logged as a failed send.
TEST_F(Wallets, ATransferWhoseAnswerWasLostIsNotCalledFailed) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  for (auto lost : {ziza_dodezi::DaemonClientError::closed(),
                    ziza_dodezi::DaemonClientError::receive(ziza_dodezi::io_error_other("reset by peer"))}) {
    const MoneyOutcome outcome = money_outcome(DaemonReply(std::unexpect, lost));
    EXPECT_TRUE(outcome.reply_lost) << lost.to_string();
    apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app), TransferJobResult{w.id, "Rcpt", "0.061", outcome});
    const std::string said = app.wallets_tab.status().text.value_or("");
    EXPECT_TRUE(said.starts_with("May have landed: the connection to the daemon closed")) << said;
    EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Warning);
    EXPECT_EQ(app.activity_log.entries.back().level, vorn_config::LogLevel::Warn);
  }
  // A connection never made sent nothing: that is a failure.
  const MoneyOutcome refused =
      money_outcome(DaemonReply(std::unexpect, ziza_dodezi::DaemonClientError::connect(ziza_dodezi::io_error_other("refused"))));
  EXPECT_FALSE(refused.reply_lost);
}

// A send the daemon keeps for a wallet, as its kept sends and its settling event carry it.
vorn_db::SendRecord kept_send(const vorn_wallet::Wallet& w, std::string signature, std::string recipient,
                              std::string amount, vorn_db::SendState state) {
  vorn_db::SendRecord send;
  send.signature = std::move(signature);
  send.wallet_id = vorn_codec::to_string(w.id);
  send.kind = "transfer";
  send.recipient = std::move(recipient);
  send.amount = std::move(amount);
  send.state = state;
  if (state != vorn_db::SendState::Unsure) send.settled_at = "2026-01-01T10:00:00+00:00";
  send.answered_unsure = true;
  return send;
}

vorn_json::Value kept_sends_reply(const std::vector<vorn_db::SendRecord>& sends) {
  auto list = vorn_json::Value::array();
  for (const auto& send : sends) list.push(vorn_service::kept_send_value(send));
  auto details = vorn_json::Value::object();
  details.set("id", "w");
  details.set("kept_sends", std::move(list));
  return details;
}

// A send answered "may have landed" is logged as it was said, with its
// signature: a warning of a send under way, never an error nor a failed send,
// and the Logs tab's line says "may have landed" at its start. How it ended
// is logged once the daemon says so, once, whichever road told it.
TEST_F(Wallets, ASendThatMayHaveLandedIsLoggedAsSaidAndHowItEndedOnce) {
  auto w = wallet("Main", "Addr1");
  app.shared.wallets.push_back(w);
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  daemon.replies["WalletTokenList"] = json("[]");
  daemon.replies["WalletDetails"] = kept_sends_reply({kept_send(w, "5xSig", "Rcpt", "500000000", vorn_db::SendState::Unsure)});
  const auto unsure_error = [](std::string_view sig, std::string_view what) {
    return "Daemon error: Send failed: RPC error: Transaction failed: timed out" + vorn_core::may_have_landed_note(sig, what);
  };
  struct Road {
    const char* name;
    std::function<void()> send;
    std::string signature;
  };
  auto& tab = app.wallets_tab;
  const Road roads[] = {
      {"transfer",
       [&] {
         apply_transfer_result(tab, vorn_test::WalletsUses(app),
                               TransferJobResult{w.id, "Rcpt", "0.5", {std::nullopt, unsure_error("5xSig", "transfer")}});
       },
       "5xSig"},
      {"token transfer",
       [&] {
         apply_token_transfer_result(
             tab, vorn_test::WalletsUses(app),
             TokenTransferJobResult{w.id, "Mint1", "USDC", "Rcpt", "3", {std::nullopt, unsure_error("5xTok", "transfer")}});
       },
       "5xTok"},
      {"swap",
       [&] {
         vorn_test::fill_swap_review(tab.money.swap);
         tab.money.swap.wallet = w.id;
         tab.money.swap.amount = vorn_term::TextInput("0.1");
         tab.state.view = WalletView::SwapQuote;
         daemon.replies["WalletSwap"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error(
             "Swap failed: timed out" + vorn_core::may_have_landed_note("5xSwap", "swap")));
         execute_tui_swap(tab, vorn_test::WalletsUses(app), nullptr);
         run_jobs();
       },
       "5xSwap"},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    road.send();
    const auto said = std::find_if(app.activity_log.entries.begin(), app.activity_log.entries.end(),
                                   [&](const vorn::LogEntry& e) { return e.tx_signature == road.signature; });
    ASSERT_NE(said, app.activity_log.entries.end());
    EXPECT_EQ(said->level, vorn_config::LogLevel::Warn);
    EXPECT_EQ(said->category, vorn::LogCategory::Transaction);
    EXPECT_EQ(said->action, vorn::LogAction::SendPending);
    EXPECT_EQ(said->message, vorn_core::may_have_landed_text(road.signature));
    EXPECT_TRUE(said->explorer_url.has_value());
    EXPECT_TRUE(said->abbreviated().starts_with("[W] ")) << said->abbreviated();
    EXPECT_NE(said->abbreviated().substr(0, 40).find("May have landed"), std::string::npos) << said->abbreviated();
    EXPECT_EQ(tab.status().text, vorn_core::may_have_landed_text(road.signature));
    EXPECT_EQ(tab.status().kind, StatusKind::Warning);
  }
  EXPECT_EQ(tab.state.view, WalletView::List) << "the swap's form closed, its outcome said under the list";
  for (const auto& e : app.activity_log.entries) {
    EXPECT_NE(e.action, vorn::LogAction::SendFailed) << e.message;
    EXPECT_NE(e.level, vorn_config::LogLevel::Error) << e.message;
    EXPECT_EQ(e.message.find("failed"), std::string::npos) << e.message;
  }

  // The chain settles the transfer: said and logged with its signature; the
  // kept sends read after it say the same, which is not logged again.
  const auto landed = kept_send(w, "5xSig", "Rcpt", "500000000", vorn_db::SendState::Landed);
  daemon.replies["WalletDetails"] = kept_sends_reply({landed});
  tab.on_event(vorn_service::send_settled_event(landed), vorn_test::WalletsUses(app));
  run_jobs();
  const std::string ended = vorn_core::settled_send_text("5xSig", "transfer", true, "");
  std::size_t ends = 0;
  for (const auto& e : app.activity_log.entries) {
    if (e.message != ended) continue;
    ++ends;
    EXPECT_EQ(e.action, vorn::LogAction::SendSuccess);
    EXPECT_EQ(e.tx_signature, "5xSig");
  }
  EXPECT_EQ(ends, 1u);
  EXPECT_EQ(tab.status().text, ended);
}

// A name another wallet carries is allowed, and said to name neither for agents.
TEST_F(Wallets, ANameAnotherWalletCarriesIsSaid) {
  auto main = wallet("Main", "Addr1");
  auto other = wallet("Other", "Addr2");
  const std::vector<vorn_wallet::Wallet> wallets{main, other};
  EXPECT_EQ(same_name_notice(wallets, "Main", id_text(other.id)),
            "Another wallet is also named \"Main\": agents that name \"Main\" are refused as ambiguous and must name "
            "either wallet by its id");
  EXPECT_EQ(same_name_notice(wallets, "Main", id_text(main.id)), std::nullopt) << "its own name";
  EXPECT_EQ(same_name_notice(wallets, "main", id_text(other.id)), std::nullopt) << "names differ by case";
}

// ---- Each dialog's own status line ----

struct DialogStatus : Wallets {
  void SetUp() override {
    Wallets::SetUp();
    app.shared.wallets.push_back(wallet("Main", "Addr1"));
  }
  // The whole screen as the UI loop draws it between keys.
  std::string screen() { return vorn_test::screen_text(app); }
  // Rename with the name wiped: the dialog refuses it.
  void refuse_an_empty_name() {
    type("m");
    ASSERT_EQ(app.wallets_tab.state.view, WalletView::Rename);
    for (int i = 0; i < 4; ++i) press(KeyCode::Backspace);
    press(KeyCode::Enter);
    ASSERT_EQ(app.wallets_tab.status().text, "Name cannot be empty");
    ASSERT_NE(screen().find("Name cannot be empty"), std::string::npos);
  }
};

TEST_F(DialogStatus, ADialogsErrorStaysInTheDialogItWasSaidIn) {
  refuse_an_empty_name();
  press(KeyCode::Escape);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(screen().find("Name cannot be empty"), std::string::npos);
  // Opened again, the dialog starts with an empty line too.
  type("m");
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Rename);
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(screen().find("Name cannot be empty"), std::string::npos);
}

TEST_F(DialogStatus, TheListsMessageStaysOffTheDialogOpenedNext) {
  app.clipboard.reset();
  type("c");
  ASSERT_EQ(app.wallets_tab.status().text, "Clipboard not available");
  // Both keys come before the token list the details ask for.
  app.handle_key_event(code(KeyCode::Enter));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Details);
  EXPECT_FALSE(app.wallets_tab.status().text);
  EXPECT_EQ(screen().find("Clipboard not available"), std::string::npos);
  // Back on the list, its own message is there again until its time is up.
  app.handle_key_event(code(KeyCode::Escape));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_EQ(app.wallets_tab.status().text, "Clipboard not available");
}

TEST_F(DialogStatus, AResultThatClosesItsDialogIsSaidUnderTheList) {
  refuse_an_empty_name();
  type("Savings");
  press(KeyCode::Enter);
  run_jobs();
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet renamed to: Savings");
  EXPECT_NE(screen().find("Wallet renamed to: Savings"), std::string::npos);
}

TEST_F(DialogStatus, TheOpenDialogsLineExpiresByItsKind) {
  refuse_an_empty_name();
  const Instant said = *app.wallets_tab.status().set_at;
  app.clear_expired_status_messages(said + std::chrono::seconds(14));
  EXPECT_EQ(app.wallets_tab.status().text, "Name cannot be empty");
  app.clear_expired_status_messages(said + std::chrono::seconds(15));
  EXPECT_FALSE(app.wallets_tab.status().text);
}

// ---- Creation and import ----

TEST_F(Wallets, CreatePasswordWallet) {
  daemon.replies["WalletImport"] = json(R"({"id":"6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","name":"Main","address":"X"})");
  type("n");
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::SelectChainNetwork);
  press(KeyCode::Down);
  press(KeyCode::Right);  // testnet
  press(KeyCode::Enter);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Create);
  type("Main");
  press(KeyCode::Enter);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::SelectProtection);
  // The generated address is the one the reply must name.
  daemon.replies["WalletImport"] = json(std::string(R"({"id":"6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","name":"Main","address":")") +
                                        *app.wallets_tab.state.creation.temp_address + R"("})");
  type("p");
  type("short");
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.status().text, "Password must be at least 8 characters");
  for (int i = 0; i < 5; ++i) press(KeyCode::Backspace);
  type("password");
  press(KeyCode::Enter);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ConfirmPassword);
  type("password");
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::List);
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet created!");
  const auto* import = sent_import();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->name, "Main");
  EXPECT_EQ(import->password, "password");
  ASSERT_TRUE(import->seed_phrase);
  EXPECT_EQ(import->derivation_type, "Bip44");
  EXPECT_EQ(import->account_index, 0u);
  EXPECT_EQ(daemon.count("WalletUpdateSettings"), 1u);
  const auto& update = std::get<zere_zover::DaemonAction::WalletUpdateSettings>(daemon.sent[1].kind);
  EXPECT_EQ(update.cluster, "testnet");
  EXPECT_FALSE(app.wallets_tab.state.creation.temp_seed_phrase);
  EXPECT_TRUE(app.wallets_tab.state.creation.password.empty());
}

TEST_F(Wallets, AReplyForAnotherAddressIsTakenBack) {
  answer_what_it_holds(daemon);
  daemon.replies["WalletImport"] = json(R"({"id":"6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","name":"Main","address":"SomethingElse"})");
  type("n");
  press(KeyCode::Enter);
  type("Main");
  press(KeyCode::Enter);
  const std::string shown = app.wallets_tab.state.creation.temp_address.value_or("");
  ASSERT_FALSE(shown.empty());
  type("c");
  ASSERT_EQ(daemon.count("WalletDelete"), 1u);
  const auto& undo = std::get<zere_zover::DaemonAction::WalletDelete>(daemon.sent.back().kind);
  EXPECT_EQ(undo.wallet_id, "6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
  expect_told_what_it_holds(undo);
  EXPECT_EQ(daemon.count("WalletUpdateSettings"), 0u);
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Error);
  EXPECT_EQ(app.wallets_tab.status().text,
            "Stored address SomethingElse differs from " + shown + "; wallet removed");
  EXPECT_NE(app.wallets_tab.state.view, WalletView::List);
}

// A step after the import failing: the stored wallet is taken back, the
// status line names the step, and nothing claims the wallet was created.
TEST_F(Wallets, AFailedCreationStepTakesTheWalletBack) {
  const std::string id = "6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b";
  const auto key_file = std::filesystem::temp_directory_path() / ("vorn-create-key-" + std::to_string(::getpid()));
  vorn_test::write_key_file(key_file, "a key file of enough bytes");
  struct Case {
    std::string failing;  // the action the daemon refuses
    bool key_file;        // protect with the key file instead of leaving it cleartext
    bool delete_fails;
    std::string expected_status;
  };
  const std::vector<Case> cases = {
      {"WalletUpdateSettings", false, false, "Wallet creation failed at saving its network: Daemon error: disk full; wallet removed"},
      {"WalletChangeProtection", true, false,
       "Wallet creation failed at recording its key file protection: Daemon error: disk full; wallet removed"},
      {"WalletUpdateSettings", false, true,
       "Wallet creation failed at saving its network: Daemon error: disk full; removing it failed: Daemon error: locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing + (c.delete_fails ? " with a failing delete" : ""));
    vorn_test::FakeDaemon fresh;
    confirm_wallet_steps(fresh);
    answer_what_it_holds(fresh);
    App local = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(fresh.handler()),
                            "/nonexistent/vorn.sock");
    local.current_tab = Tab::Wallets;
    local.content_focused = true;
    auto put = [&](std::string_view text) {
      for (char ch_ : text) vorn_test::press(local, ch(static_cast<char32_t>(ch_)));
    };
    put("n");
    vorn_test::press(local, code(KeyCode::Enter));
    put("Main");
    vorn_test::press(local, code(KeyCode::Enter));
    ASSERT_EQ(local.wallets_tab.state.view, WalletView::SelectProtection);
    fresh.replies["WalletImport"] = json(R"({"id":")" + id + R"(","name":"Main","address":")" +
                                         local.wallets_tab.state.creation.temp_address.value_or("") + R"("})");
    fresh.replies[c.failing] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("disk full"));
    if (c.delete_fails) {
      fresh.replies["WalletDelete"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("locked"));
    }
    if (c.key_file) {
      put("k");
      ASSERT_EQ(local.wallets_tab.state.view, WalletView::EnterKeyFilePath);
      put(key_file.string());
      vorn_test::press(local, code(KeyCode::Enter));
      // The key file is read off the UI task (twice: checked, then used); the steps follow.
      ASSERT_TRUE(vorn_test::settle(local, [&] { return fresh.count("WalletImport") == 1; }));
    } else {
      put("c");
    }
    ASSERT_EQ(fresh.count("WalletImport"), 1u);
    EXPECT_EQ(fresh.count(c.failing), 1u);
    // The wallet the import stored is the one taken back, and nothing follows the undo.
    ASSERT_EQ(fresh.count("WalletDelete"), 1u);
    const zere_zover::DaemonAction::WalletDelete* undo = nullptr;
    for (const auto& a : fresh.sent) {
      if (undo != nullptr) {
        EXPECT_EQ(zere_zover::name(a), "WalletList") << "only a list refresh follows the undo";
      }
      if (const auto* d = std::get_if<zere_zover::DaemonAction::WalletDelete>(&a.kind)) undo = d;
    }
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->wallet_id, id);
    expect_told_what_it_holds(*undo);
    EXPECT_EQ(local.wallets_tab.status().text, c.expected_status);
    EXPECT_EQ(local.wallets_tab.status().kind, StatusKind::Error);
    EXPECT_NE(local.wallets_tab.state.view, WalletView::List);
    for (const auto& e : local.activity_log.entries) {
      EXPECT_EQ(e.message.find("Created wallet"), std::string::npos) << e.message;
    }
  }
  std::filesystem::remove(key_file);
}

TEST_F(Wallets, PrivateKeyWithAForeignPublicHalfIsRefused) {
  vorn_wallet::SecretBytes secret(32, 7);
  auto keypair = vorn_wallet::seed_to_keypair_bytes(secret);
  ASSERT_TRUE(keypair);
  std::vector<std::uint8_t> forged(keypair->begin(), keypair->end());
  forged[40] ^= 1;
  type("i");
  press(KeyCode::Enter);
  type("p");
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ImportPrivateKey);
  type(vorn_codec::base58_encode(forged));
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::ImportPrivateKey);
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Error);
  app.wallets_tab.state.creation.private_key_input.reset();
  type(vorn_codec::base58_encode(std::vector<std::uint8_t>(keypair->begin(), keypair->end())));
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Create);
  EXPECT_EQ(app.wallets_tab.status().text, "Private key valid. Enter wallet name:");
  // A key names no account: the import carries none.
  daemon.replies["WalletImport"] = json(R"({"id":"6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","name":"Main","address":")" +
                                        app.wallets_tab.state.creation.temp_address.value_or("") + R"("})");
  type("Key");
  press(KeyCode::Enter);
  type("c");
  const auto* import = sent_import();
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(import->private_key);
  EXPECT_FALSE(import->seed_phrase);
  EXPECT_FALSE(import->derivation_type);
  EXPECT_FALSE(import->account_index);
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet created!");
}

TEST_F(Wallets, SeedSearchPicksTheOnlyFundedAccount) {
  auto funded = vorn_wallet::import_from_seed_phrase(vorn_wallet::Network::Solana, kPhrase,
                                                     vorn_wallet::DerivationType::SolanaLegacy, 4);
  ASSERT_TRUE(funded);
  const std::string target = funded->address;
  std::atomic<int> queries = 0;
  vorn_wallet::set_http_send_hook_for_testing([&](const vorn_wallet::HttpRequest& r)
                                                  -> std::expected<vorn_wallet::HttpResponse, vorn_wallet::HttpError> {
    ++queries;
    const bool hit = r.body.find(target) != std::string::npos;
    return vorn_wallet::HttpResponse{200, std::string(R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":)") +
                                              (hit ? "1500000000" : "0") + "}}"};
  });
  type("i");
  press(KeyCode::Enter);
  type("s");
  type("b");
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ImportSeed);
  type(kPhrase);
  app.handle_key_event(code(KeyCode::Enter));  // the search's results come on later passes
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::ImportCheckingBalances);
  EXPECT_EQ(app.wallets_tab.state.creation.derivation_candidates.size(), 31u);
  run_jobs();
  vorn_wallet::set_http_send_hook_for_testing({});
  EXPECT_EQ(queries.load(), 31);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Create);
  EXPECT_EQ(app.wallets_tab.state.creation.temp_address, target);
  EXPECT_EQ(app.wallets_tab.state.creation.derivation_type, vorn_wallet::DerivationType::SolanaLegacy);
  EXPECT_EQ(app.wallets_tab.state.creation.account_index, 4u);
  daemon.replies["WalletImport"] = json(R"({"id":"6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","name":"Main","address":")" + target + R"("})");
  type("Found");
  press(KeyCode::Enter);
  type("c");
  const auto* import = sent_import();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->derivation_type, "SolanaLegacy");
  EXPECT_EQ(import->account_index, 4u);
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet created!");
}

TEST_F(Wallets, AnAbandonedSearchIgnoresItsLateAnswer) {
  vorn_wallet::set_http_send_hook_for_testing([](const vorn_wallet::HttpRequest&)
                                                  -> std::expected<vorn_wallet::HttpResponse, vorn_wallet::HttpError> {
    return vorn_wallet::HttpResponse{200, R"({"jsonrpc":"2.0","id":1,"result":{"value":5}})"};
  });
  type("i");
  press(KeyCode::Enter);
  type("s");
  type("b");
  type(kPhrase);
  press(KeyCode::Enter);
  press(KeyCode::Escape);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::ImportSeed);
  run_jobs();
  vorn_wallet::set_http_send_hook_for_testing({});
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::ImportSeed);
  EXPECT_TRUE(app.wallets_tab.state.creation.derivation_candidates.empty());
}

TEST_F(Wallets, TheCandidateListScrollsWithTheCursorAndEscFromTheNameReturnsToIt) {
  vorn_wallet::set_http_send_hook_for_testing([](const vorn_wallet::HttpRequest&)
                                                  -> std::expected<vorn_wallet::HttpResponse, vorn_wallet::HttpError> {
    return vorn_wallet::HttpResponse{200, R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":0}})"};
  });
  type("i");
  press(KeyCode::Enter);
  type("s");
  type("b");
  type(kPhrase);
  press(KeyCode::Enter);
  run_jobs();
  vorn_wallet::set_http_send_hook_for_testing({});
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ImportSelectCandidate);
  ASSERT_EQ(app.wallets_tab.state.creation.derivation_candidates.size(), 31u);
  const auto screen = [&] {
    Buffer buffer(Rect{0, 0, 100, 30});
    vorn_term::Frame frame(buffer);
    ui::draw_wallet_overlay(frame, vorn_test::wallet_screen(app));
    return vorn_test::buffer_text(buffer);
  };
  for (int i = 0; i < 30; ++i) {
    press(KeyCode::Down);
    const auto& c =
        app.wallets_tab.state.creation.derivation_candidates[app.wallets_tab.state.creation.candidate_selected];
    const std::string text = screen();
    EXPECT_NE(text.find(c.address), std::string::npos) << "candidate " << i + 1 << " out of view:\n" << text;
  }
  EXPECT_EQ(app.wallets_tab.state.creation.candidate_selected, 30u);
  EXPECT_NE(screen().find("(31/31)"), std::string::npos) << screen();
  const std::string chosen = app.wallets_tab.state.creation.derivation_candidates[30].address;
  press(KeyCode::Enter);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Create);
  EXPECT_EQ(app.wallets_tab.state.creation.temp_address, chosen);
  press(KeyCode::Escape);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::ImportSelectCandidate);
  EXPECT_EQ(app.wallets_tab.state.creation.derivation_candidates.size(), 31u) << "the same candidates, phrase not lost";
  EXPECT_EQ(app.wallets_tab.state.creation.candidate_selected, 30u);
}

TEST_F(Wallets, PlainHttpKeyFileIsRefusedWithoutNetwork) {
  to_key_file_path();
  type("http://127.0.0.1:1/key");
  press(KeyCode::Enter);
  ASSERT_TRUE(vorn_test::settle(app, [&] { return app.wallets_tab.status().text.has_value(); }));
  EXPECT_EQ(app.wallets_tab.status().text,
            "Invalid key file: Plain HTTP not supported for security. Use HTTPS or local file.");
  EXPECT_EQ(daemon.count("WalletImport"), 0u);
}

// Each dialog keeps its own field: a key-file path typed and given up does not
// take the place of the name typed before it.
TEST_F(Wallets, TheNameSurvivesAVisitToTheKeyFilePath) {
  to_key_file_path();
  type("/tmp/key");
  press(KeyCode::Escape);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::SelectProtection);
  press(KeyCode::Escape);
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Create);
  EXPECT_EQ(app.wallets_tab.state.creation.name_input.value(), "Main");
  press(KeyCode::Enter);
  type("k");
  EXPECT_EQ(app.wallets_tab.state.creation.key_file_input.value(), "");
}

TEST_F(Wallets, ManualAccountIndexParsing) {
  app.wallets_tab.state.view = WalletView::ImportManualAccountIndex;
  app.wallets_tab.state.creation.temp_seed_phrase.emplace(kPhrase);
  app.wallets_tab.state.creation.manual_derivation_type = vorn_wallet::DerivationType::SolanaCli;
  type("5");
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.status().text, "This derivation type doesn't support account indices");
  app.wallets_tab.state.creation.manual_derivation_type = vorn_wallet::DerivationType::Bip44;
  type("a-");  // only digits are taken
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Create);
  EXPECT_EQ(app.wallets_tab.state.creation.account_index, 5u);
}

TEST_F(Wallets, ListKeysMoveAndOpenDetailsWithATokenRefresh) {
  app.shared.wallets = {wallet("A", "AddrA"), wallet("B", "AddrB")};
  type("G");
  EXPECT_EQ(app.wallets_tab.state.selected_wallet, 1u);
  type("j");
  EXPECT_EQ(app.wallets_tab.state.selected_wallet, 1u);
  press(KeyCode::Enter);
  EXPECT_EQ(app.wallets_tab.state.view, WalletView::Details);
  EXPECT_EQ(app.wallets_tab.state.details.wallet, app.shared.wallets[1].id);
  EXPECT_EQ(daemon.count("WalletTokenList"), 1u);
}

TEST_F(Wallets, PinningAddsTheSidebarRowAndTellsTheDaemon) {
  using Kind = SidebarItem::Kind;
  app.shared.wallets = {wallet("A", "AddrA"), wallet("B", "AddrB")};
  app.rebuild_sidebar_state();
  auto wallet_rows = [&] {
    std::vector<vorn_codec::Uuid> ids;
    for (const auto& row : app.sidebar.items)
      if (row.kind == Kind::Wallet) ids.push_back(row.id);
    return ids;
  };
  ASSERT_TRUE(wallet_rows().empty());
  type("Gp");  // the second wallet
  const auto b = app.shared.wallets[1].id;
  EXPECT_EQ(wallet_rows(), std::vector<vorn_codec::Uuid>{b});
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet pinned");
  ASSERT_FALSE(daemon.sent.empty());
  const auto* pin = std::get_if<zere_zover::DaemonAction::WalletPin>(&daemon.sent.back().kind);
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->wallet_id, vorn_codec::to_string(b));
  EXPECT_TRUE(pin->pinned);

  // A refused pin changes nothing on screen.
  daemon.replies["WalletPin"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("db locked"));
  type("p");
  EXPECT_EQ(wallet_rows(), std::vector<vorn_codec::Uuid>{b});
  EXPECT_TRUE(app.wallets_tab.status().text.value_or("").starts_with("Failed to update pin: "))
      << app.wallets_tab.status().text.value_or("");
  daemon.replies.erase("WalletPin");
  type("p");
  EXPECT_TRUE(wallet_rows().empty());
  EXPECT_EQ(app.wallets_tab.status().text, "Wallet unpinned");
}

// ---- What the human acts on is on screen, whole ----

struct OnScreen : Wallets {
  Buffer buffer{Rect{0, 0, 120, 40}};
  void draw_at(std::uint16_t width, std::uint16_t height) { buffer = vorn_test::drawn(app, width, height); }
  // What the human reads on the whole screen, or in the open dialog.
  std::string words() const { return vorn_test::words_in(buffer, buffer.area()); }
  std::string dialog_words() const { return vorn_test::wallet_dialog_words(app, buffer); }
  // Main with two tokens, its details open on the first token.
  void details_with_tokens() {
    auto main = wallet("Main", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", 1'500'000'000);
    app.shared.wallets = {main};
    const auto token = [](std::string mint, std::uint64_t amount, std::string name) {
      auto t = vorn_wallet::make_token_balance(mint, "TokAcct111111111111111111111111111111111111", amount, 6,
                                               std::nullopt, std::nullopt);
      t.name = std::move(name);
      return t;
    };
    app.shared.token_lists[main.id] = {
        token("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", 123'456'789'123'456, "A token with a rather long name"),
        token("Mint2222222222222222222222222222222222222222", 1'500'000, "Second")};
    app.wallets_tab.state.details.wallet = main.id;
    app.wallets_tab.state.details.token_selection = 0;
    app.wallets_tab.state.view = WalletView::Details;
  }
};

// Main, whose earlier send of 0.07 SOL to Rcpt (asked for by "cmd-first"),
// said may have landed, landed; a second transfer of 0.07 SOL to Rcpt has its
// answer lost with a stop, and the daemon comes back.
struct LostSends : OnScreen {
  vorn_wallet::Wallet w = wallet("Main", "Addr1", 2'000'000'000);
  vorn_db::SendRecord first = kept_send(w, "5xFirst", "Rcpt", "70000000", vorn_db::SendState::Landed);
  // Which send a line is about; how it ended comes first, where a narrow line still shows it.
  const std::string said = "transfer of 0.07 SOL to Rcpt: ";
  bool about_it(const std::string& line) const { return line.find(said) != std::string::npos; }
  const std::string first_landed = vorn_core::settled_send_text("5xFirst", "transfer", true, "");

  void SetUp() override {
    OnScreen::SetUp();
    app.shared.wallets = {w};
    daemon.keep_wallets_of(app);
    daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
    first.command_id = "cmd-first";
  }
  // The second transfer, asked for by the command `command_id`, whose
  // connection the stop closed; then the daemon is back.
  void lose_second_transfer(std::string command_id) {
    auto closed = ziza_dodezi::DaemonClientError::closed();
    closed.command_id = command_id;
    const MoneyOutcome lost = money_outcome(DaemonReply(std::unexpect, closed));
    ASSERT_TRUE(lost.reply_lost);
    ASSERT_EQ(lost.command_id, command_id);
    apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app), TransferJobResult{w.id, "Rcpt", "0.07", lost});
    app.wallets_tab.on_reconnected(vorn_test::WalletsUses(app));
    run_jobs();
  }
};

// A send whose answer was lost never brought its signature: once the daemon
// is back and lists no send under its command, it is said as not known,
// never as the outcome of a kept send to the same recipient, and the wallet's
// view shows each kept send by its own signature beside the lost one, not known.
TEST_F(LostSends, ALostSendTheDaemonNeverKeptIsNotKnownNeverAnotherSendsOutcome) {
  daemon.replies["WalletDetails"] = kept_sends_reply({first});
  lose_second_transfer("cmd-lost");
  const std::string not_known = "Not known: " + said +
                                "the transfer's answer was lost before its signature came back, so how it ended "
                                "cannot be told. Look at the wallet's history before any retry.";
  EXPECT_EQ(app.wallets_tab.status().text, not_known);
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Warning);
  for (const auto& e : app.activity_log.entries) {
    if (about_it(e.message)) {
      EXPECT_EQ(e.message.find("Landed"), std::string::npos) << e.message;
    }
  }
  const auto notes = app.wallets_tab.state.send_notes(w.id);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text, first_landed);
  EXPECT_EQ(notes[0].kind, StatusKind::Success);
  EXPECT_EQ(notes[1].text, not_known);
  app.wallets_tab.state.status.clear();
  draw_at(200, 40);
  EXPECT_NE(words().find(first_landed), std::string::npos) << words();
  EXPECT_NE(words().find(not_known), std::string::npos) << words();
}

// A send whose answer a stop lost after the daemon kept it is the kept send
// listed under its command's id, and no other: once the daemon is back it is
// said by that send's own outcome (may have landed, then landed, with its
// signature), beside the kept send to the same recipient, and keeps saying it
// once the daemon lists it no more.
TEST_F(LostSends, ALostSendThatWasKeptIsShownByItsOwnOutcome) {
  auto own = kept_send(w, "5xOwn", "Rcpt", "70000000", vorn_db::SendState::Unsure);
  own.command_id = "cmd-own";
  daemon.replies["WalletDetails"] = kept_sends_reply({first, own});
  auto& tab = app.wallets_tab;
  lose_second_transfer("cmd-own");
  EXPECT_EQ(tab.status().text, "May have landed: " + said +
                                   "the network took the transfer but did not confirm it in time. Signature 5xOwn: "
                                   "look it up before any retry.");
  EXPECT_EQ(tab.status().kind, StatusKind::Warning);

  // The chain settles it: the event names its command.
  own.state = vorn_db::SendState::Landed;
  own.settled_at = "2026-01-01T10:00:01+00:00";
  daemon.replies["WalletDetails"] = kept_sends_reply({first, own});
  tab.on_event(vorn_service::send_settled_event(own), vorn_test::WalletsUses(app));
  run_jobs();
  const std::string own_landed = "Landed: " + said + "the transfer that may have landed did land (signature 5xOwn).";
  EXPECT_EQ(tab.status().text, own_landed);
  EXPECT_EQ(tab.status().kind, StatusKind::Success);
  const auto notes = tab.state.send_notes(w.id);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text, first_landed);
  EXPECT_EQ(notes[1].text, own_landed);
  EXPECT_EQ(notes[1].kind, StatusKind::Success);
  std::size_t tied = 0, not_known = 0;
  for (const auto& e : app.activity_log.entries) {
    if (about_it(e.message) && e.tx_signature == "5xOwn") ++tied;
    if (e.message.find("Not known") != std::string::npos) ++not_known;
    if (about_it(e.message)) {
      EXPECT_EQ(e.message.find("5xFirst"), std::string::npos) << e.message;
    }
  }
  EXPECT_EQ(tied, 1u) << "the lost send is tied to its own signature in the log, once";
  EXPECT_EQ(not_known, 0u);
  tab.state.status.clear();
  draw_at(200, 40);
  EXPECT_NE(words().find(own_landed), std::string::npos) << words();
  EXPECT_NE(words().find(first_landed), std::string::npos) << words();

  // The daemon lists it no more after a while: what became of it stays said.
  daemon.replies["WalletDetails"] = kept_sends_reply({first});
  read_kept_sends(tab, vorn_test::WalletsUses(app), w.id);
  run_jobs();
  ASSERT_EQ(tab.state.send_notes(w.id).size(), 2u);
  EXPECT_EQ(tab.state.send_notes(w.id)[1].text, own_landed);
}

// A kept send settled while another tab was shown is on the wallet's view
// when the human comes back, after its status line is long gone: under the
// list, and in the wallet's details, for as long as the daemon keeps it.
TEST_F(OnScreen, ASettleSeenFromAnotherTabIsOnTheWalletViewAfterwards) {
  auto w = wallet("Main", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", 2'000'000'000);
  app.shared.wallets = {w};
  daemon.keep_wallets_of(app);
  app.shared.token_lists[w.id] = {};
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  const auto landed = kept_send(w, "5xLanded", "Rcpt", "50000000", vorn_db::SendState::Landed);
  daemon.replies["WalletDetails"] = kept_sends_reply({landed});
  app.current_tab = Tab::Logs;
  app.wallets_tab.on_event(vorn_service::send_settled_event(landed), vorn_test::WalletsUses(app));
  run_jobs();
  app.current_tab = Tab::Wallets;
  app.wallets_tab.state.status.clear();  // its few seconds are over
  const std::string said = vorn_core::settled_send_text("5xLanded", "transfer", true, "");
  for (const auto& [width, height] : {std::pair{80, 24}, std::pair{200, 60}}) {
    SCOPED_TRACE(width);
    draw_at(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    EXPECT_NE(words().find("Landed: the transfer that may have landed did land"), std::string::npos) << words();
  }
  vorn_test::press(app, code(KeyCode::Enter));
  ASSERT_EQ(app.wallets_tab.state.view, WalletView::Details);
  run_jobs();
  draw_at(200, 60);
  EXPECT_NE(dialog_words().find(said), std::string::npos) << dialog_words();
  EXPECT_NE(dialog_words().find("Sends"), std::string::npos) << dialog_words();
  // Once the daemon no longer lists it, the view no longer shows it.
  daemon.replies["WalletDetails"] = kept_sends_reply({});
  read_kept_sends(app.wallets_tab, vorn_test::WalletsUses(app), w.id);
  run_jobs();
  draw_at(200, 60);
  EXPECT_EQ(words().find("did land"), std::string::npos) << words();
}

// Kept sends shown are read again now and then; one that may still land
// within seconds, so a landing the daemon sends no event of is shown soon.
TEST_F(Wallets, AKeptSendThatMayStillLandIsReadAgainWithinSeconds) {
  auto w = wallet("Main", "Addr1", 2'000'000'000);
  app.shared.wallets = {w};
  struct Case {
    vorn_db::SendState state;
    std::chrono::seconds after;
    bool read_again;
  };
  const Case cases[] = {{vorn_db::SendState::Unsure, std::chrono::seconds(4), false},
                        {vorn_db::SendState::Unsure, std::chrono::seconds(5), true},
                        {vorn_db::SendState::Landed, std::chrono::seconds(5), false},
                        {vorn_db::SendState::Landed, std::chrono::seconds(30), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.state)) + " after " + std::to_string(c.after.count()));
    daemon.replies["WalletDetails"] = kept_sends_reply({kept_send(w, "5xSig", "Rcpt", "50000000", c.state)});
    read_kept_sends(app.wallets_tab, vorn_test::WalletsUses(app), w.id);
    run_jobs();
    const Instant read_at = app.wallets_tab.state.kept_sends_read_at.at(w.id);
    const std::size_t reads = daemon.count("WalletDetails");
    tend_kept_sends(app.wallets_tab, vorn_test::WalletsUses(app), read_at + c.after);
    run_jobs();
    EXPECT_EQ(daemon.count("WalletDetails"), reads + (c.read_again ? 1 : 0));
  }
}

// The daemon tells every interface how the human's own send ended; the
// terminal that asked for it says it by its answer. The event, before the
// answer (the send still on its way) or after it, neither replaces what the
// answer said nor logs the end a second time.
TEST_F(Wallets, TheEndOfTheTerminalsOwnSendIsSaidByItsAnswerOnce) {
  auto w = wallet("Main", "Addr1", 2'000'000'000);
  app.shared.wallets = {w};
  daemon.keep_wallets_of(app);
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  const auto landed = kept_send(w, "5xOwn", "Rcpt", "61000000", vorn_db::SendState::Landed);
  daemon.replies["WalletDetails"] = kept_sends_reply({landed});
  auto& tab = app.wallets_tab;
  const auto settle = [&] {
    tab.on_event(vorn_service::send_settled_event(landed), vorn_test::WalletsUses(app));
    run_jobs();
  };
  tab.money.begin(w.id);
  settle();  // before the answer
  EXPECT_FALSE(tab.status().text) << *tab.status().text;
  apply_transfer_result(tab, vorn_test::WalletsUses(app), TransferJobResult{w.id, "Rcpt", "0.061", {"5xOwn", std::nullopt}});
  run_jobs();
  settle();  // after it
  EXPECT_TRUE(tab.status().text.value_or("").starts_with("Transfer complete!")) << tab.status().text.value_or("");
  const auto ends = std::count_if(app.activity_log.entries.begin(), app.activity_log.entries.end(), [](const vorn::LogEntry& e) {
    return e.action == vorn::LogAction::SendSuccess && e.tx_signature == "5xOwn";
  });
  EXPECT_EQ(ends, 1);
}

// A terminal started again while the daemon still lists a kept send that
// landed does not log its end again: the activity-log file has the line the
// terminal before wrote (at a level the list does not show, even), and the
// file ends with one send_success line for the signature, not two.
TEST_F(Wallets, ARestartedTerminalLogsAKeptSendsEndOnce) {
  const auto file = std::filesystem::temp_directory_path() / ("vorn-ends-once-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(file);
  auto w = wallet("Main", "Addr1", 2'000'000'000);
  const auto landed = kept_send(w, "5xLanded", "Rcpt", "50000000", vorn_db::SendState::Landed);
  daemon.replies["WalletDetails"] = kept_sends_reply({landed});
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  const auto ends_in_file = [&] {
    std::ifstream in(file);
    std::size_t ends = 0;
    for (std::string line; std::getline(in, line);) {
      ends += line.find("send_success") != std::string::npos && line.find("5xLanded") != std::string::npos ? 1 : 0;
    }
    return ends;
  };
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    App terminal = App::create(vorn_config::Config{}, DaemonPort::test_hook_jobs_in_place(daemon.handler()),
                               "/nonexistent/vorn.sock");
    terminal.config.settings.log_level = vorn_config::LogLevel::Warn;
    terminal.activity_log.file = file;
    terminal.load_logs_from_file();
    terminal.shared.wallets = {w};
    // The settling event, then the kept sends read again: the end is logged once in all.
    terminal.wallets_tab.on_event(vorn_service::send_settled_event(landed), vorn_test::WalletsUses(terminal));
    vorn_test::pump(terminal);
    read_kept_sends(terminal.wallets_tab, vorn_test::WalletsUses(terminal), w.id);
    vorn_test::pump(terminal);
    EXPECT_EQ(ends_in_file(), 1u);
  }
  std::filesystem::remove(file);
}

// At 80x24 a lost send's line says how it ended first: the words that decide
// are on screen, wherever the line is cut or wrapped after them.
TEST_F(OnScreen, ALostSendsLineSaysHowItEndedFirstAtEightyByTwentyFour) {
  const std::string payee = "E3i2Xn8pW7bXcQFqMmSK4cmv7WTyMGbiTBNSpUhFCHkB";
  auto w = wallet("Main", "Addr1", 2'000'000'000);
  app.shared.wallets = {w};
  daemon.keep_wallets_of(app);
  daemon.replies["WalletBalance"] = vorn_test::balance_reply(w);
  daemon.replies["WalletDetails"] = kept_sends_reply({});
  auto closed = ziza_dodezi::DaemonClientError::closed();
  closed.command_id = "cmd-lost";
  apply_transfer_result(app.wallets_tab, vorn_test::WalletsUses(app),
                        TransferJobResult{w.id, payee, "0.07", money_outcome(DaemonReply(std::unexpect, closed))});
  app.wallets_tab.on_reconnected(vorn_test::WalletsUses(app));
  run_jobs();
  for (const bool status_shown : {true, false}) {
    SCOPED_TRACE(status_shown);
    if (!status_shown) app.wallets_tab.state.status.clear();
    draw_at(80, 24);
    EXPECT_NE(words().find("Not known: transfer of 0.07 SOL to"), std::string::npos) << vorn_test::buffer_text(buffer);
  }
}

// Eighty wallets: whichever the selection lands on is drawn and marked by a
// sign, not by colour alone (NO_COLOR draws no colour at all).
TEST_F(OnScreen, TheListScrollsToKeepItsSelectionDrawnAndMarked) {
  for (int i = 1; i < 80; ++i) app.shared.wallets.push_back(wallet("W" + std::to_string(i), "Addr" + std::to_string(i)));
  app.shared.wallets.push_back(wallet("Main", "AddrMain"));
  app.theme = Theme::build(vorn_config::ThemeFlavor::Mocha, true);
  const auto marked = [&](const std::string& name) {
    draw_at(120, 40);
    return words().find("> " + name + " ") != std::string::npos;
  };
  type("G");
  EXPECT_TRUE(marked("Main")) << vorn_test::buffer_text(buffer);
  for (int i = 0; i < 40; ++i) type("k");
  EXPECT_TRUE(marked("W40")) << vorn_test::buffer_text(buffer);
  type("g");
  EXPECT_TRUE(marked("W1")) << vorn_test::buffer_text(buffer);
  for (int i = 0; i < 50; ++i) type("j");
  EXPECT_TRUE(marked("W51")) << vorn_test::buffer_text(buffer);
}

// The interface refused to send a balance read (too many actions wait): said
// as a refresh that did not start, whole, and the figure is not marked stale.
TEST_F(OnScreen, ABalanceRefreshTheInterfaceDidNotStartIsSaidWhole) {
  app.shared.wallets.push_back(wallet("Main", "AddrMain", 2'000'000'000));
  daemon.replies["WalletBalance"] = std::unexpected(too_many_waiting());
  type("b");
  run_jobs();
  const std::string said =
      "Balance refresh not started: too many actions are waiting for the daemon; try again when some have finished";
  EXPECT_EQ(app.wallets_tab.status().text, said);
  EXPECT_FALSE(app.shared.balance_not_current.contains(app.shared.wallets[0].id));
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{120, 40}, {80, 24}}) {
    draw_at(width, height);
    EXPECT_NE(words().find("[ERR] " + said), std::string::npos) << vorn_test::buffer_text(buffer);
  }
}

// At the smallest size the details keep the token amounts and every key, and
// the transfer dialog its whole hint: names are cut first.
TEST_F(OnScreen, AtEightyByTwentyFourTheViewsKeepTheirAmountsAndKeys) {
  details_with_tokens();
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{80, 24}, {100, 30}, {120, 40}}) {
    draw_at(width, height);
    const std::string shown = dialog_words();
    for (const std::string fact : {"123456789.123456", "1.500000", "[t=transfer]", "Esc Back", "[o] Tokens",
                                   "1.500000000 SOL", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM"}) {
      EXPECT_NE(shown.find(fact), std::string::npos) << width << "x" << height << ": " << fact << "\n"
                                                      << vorn_test::buffer_text(buffer);
    }
  }
  app.wallets_tab.state.view = WalletView::Transfer;
  app.wallets_tab.state.transfer.wallet = app.shared.wallets[0].id;
  draw_at(80, 24);
  const std::string shown = dialog_words();
  for (const std::string key : {"[Tab] Switch field", "[Enter] Continue", "[Esc] Cancel"}) {
    EXPECT_NE(shown.find(key), std::string::npos) << key << "\n" << vorn_test::buffer_text(buffer);
  }
}

// ---- Golden renders ----

struct Golden : Wallets {
  void fill() {
    auto& w = app.wallets_tab.state;
    auto a = wallet("Main", "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM", 1'500'000'000);
    a.id = *vorn_codec::parse_uuid("6f1c0b8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b");
    app.shared.wallets = {a};
    vorn_wallet::TokenBalance usdc = vorn_wallet::make_token_balance(
        "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "TokAcct111111111111111111111111111111111111", 1'500'000, 6,
        std::nullopt, std::nullopt);
    vorn_wallet::TokenBalance empty = vorn_wallet::make_token_balance(
        "Mint2222222222222222222222222222222222222222", "TokAcct222222222222222222222222222222222222", 0, 9,
        std::nullopt, std::nullopt);
    app.shared.token_lists[a.id] = {usdc, empty};
    w.details.wallet = a.id;
    w.transfer.wallet = a.id;
    w.receiving = a.id;
    w.details.token_selection = 0;
    // Every dialog's own text field shows the same text.
    for (auto* input : {&w.creation.name_input, &w.creation.seed_input, &w.creation.private_key_input,
                        &w.creation.key_file_input, &w.rename.name, &w.airdrop.amount}) {
      *input = vorn_term::TextInput("Savings");
    }
    w.creation.pending_wallet_name = "Savings";
    // Every password dialog's own field but the confirmation holds the same text.
    for (auto* password :
         {&w.creation.password, &w.secrets.password, &w.transfer.password, &app.wallets_tab.money.swap.password}) {
      *password = vorn_wallet::SecretString("secret12");
    }
    w.creation.account_index_input = vorn_term::TextInput("12");
    w.creation.manual_derivation_type = vorn_wallet::DerivationType::SolanaLegacy;
    for (std::uint32_t i = 0; i < 2; ++i) {
      DerivationCandidate c;
      c.address = i == 0 ? "4Zw1fXuYuJhWhu9KLEYMhiPEiqcpKd6akw3WRZCv84HA" : "Hzh2Zr3UzGuF6sLq9pY2W1pNk5B1m2QxAaBbCcDdEeFf";
      c.account_index = i;
      c.derivation_type = i == 0 ? vorn_wallet::DerivationType::Bip44 : vorn_wallet::DerivationType::SolanaLegacy;
      if (i == 0) c.balance = 1'234'567'890;
      w.creation.derivation_candidates.push_back(std::move(c));
    }
    vorn_db::TransactionRow row;
    row.signature = "sig";
    row.timestamp = 1'700'000'000;
    row.direction = "sent";
    row.amount = 1'500'000;
    row.counterparty = "4Zw1fXuYuJhWhu9KLEYMhiPEiqcpKd6akw3WRZCv84HA";
    row.success = true;
    w.history.rows = {row};
  }
};

TEST_F(Golden, DialogsOfCreationDetailsAndHistory) {
  fill();
  const std::vector<WalletView> views = {
      WalletView::SelectChainNetwork, WalletView::Create, WalletView::Import, WalletView::SelectDerivation,
      WalletView::ImportSeed, WalletView::ImportPrivateKey, WalletView::SelectProtection, WalletView::EnterKeyFilePath,
      WalletView::SetPassword, WalletView::ConfirmPassword, WalletView::ImportCheckingBalances,
      WalletView::ImportSelectCandidate, WalletView::ImportManualAccountIndex, WalletView::Details,
      WalletView::Receive, WalletView::TokenDetails, WalletView::History};
  for (const auto view : views) {
    app.wallets_tab.state.view = view;
    for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{100, 30}, {40, 10}}) {
      Buffer buffer(Rect{0, 0, width, height});
      vorn_term::Frame frame(buffer);
      ui::draw_wallet_overlay(frame, vorn_test::wallet_screen(app));
      vorn_test::expect_golden(buffer, std::string(debug_name(view)) + "_" + std::to_string(width) + "x" +
                                           std::to_string(height));
    }
  }
}

TEST_F(Golden, ReceiveShowsTheCodeOnlyWithRoom) {
  fill();
  app.wallets_tab.state.view = WalletView::Receive;
  auto rows = ui::qr_module_rows(app.shared.wallets[0].public_address);
  ASSERT_TRUE(rows);
  const auto n = static_cast<std::uint16_t>((rows->size() + 3) / 2);
  for (const auto& [height, shown] : {std::pair<std::uint16_t, bool>{static_cast<std::uint16_t>(n + 15), true},
                                     {static_cast<std::uint16_t>(n + 14), false}}) {
    Buffer buffer(Rect{0, 0, 100, height});
    vorn_term::Frame frame(buffer);
    ui::draw_wallet_overlay(frame, vorn_test::wallet_screen(app));
    const std::string text = vorn_test::buffer_text(buffer);
    EXPECT_EQ(text.find("▄") != std::string::npos, shown) << height;
  }
}

}  // namespace

}  // namespace wallets_test
