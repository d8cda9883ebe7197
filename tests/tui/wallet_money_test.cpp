// The Wallets tab's money and secret dialogs against a recording daemon: the
// transfer road with its one-confirmation rule, unlock failures, airdrop limits,
// seed display and wiping, protection change, rename, delete, token transfer
// and closing, and the swap's request.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "port_settle.hpp"
#include "../support/private_key_file.hpp"
#include "../support/temp_dir.hpp"
#include "fake_daemon.hpp"
#include "json/parse.hpp"
#include "core/landing.hpp"
#include "tui/app.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui_test_helpers.hpp"
#include "tui/daemon_port.hpp"

namespace wallet_money_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using zere_zover::DaemonAction;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

using vorn_test::uuid;

// The signature every successful reply here carries; the status shortens it to its first and last
// eight characters, 5VERv8NM...diSZkQUW.
constexpr std::string_view kSig = "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW";

// Every wallet built here has the same public address and a balance of 2 SOL; only id, name and
// protection differ.
vorn_wallet::Wallet wallet(std::string_view id, std::string name, vorn_wallet::ProtectionLevel level) {
  vorn_wallet::Wallet w;
  w.id = uuid(id);
  w.name = std::move(name);
  w.public_address = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
  w.protection_level = level;
  w.balance = 2'000'000'000;
  return w;
}

struct Money : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");

  void SetUp() override {
    // The Wallets tab current and its content focused, so app.handle_key_event passes each key on
    // to the tab's handlers.
    app.current_tab = Tab::Wallets;
    app.content_focused = true;
    // Main, index 0 and the selection the tests start on, needs a password; Clear, index 1, sends
    // without an unlock.
    app.shared.wallets = {
        wallet("11111111-1111-4111-8111-111111111111", "Main", vorn_wallet::ProtectionLevel::Password),
        wallet("22222222-2222-4222-8222-222222222222", "Clear", vorn_wallet::ProtectionLevel::Cleartext),
    };
    vorn_db::AddressBookRow bob;
    bob.name = "Bob";
    bob.address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
    vorn_db::AddressBookRow boris;
    boris.name = "Boris";
    boris.address = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
    vorn_db::AddressBookRow alice;
    alice.name = "Alice";
    alice.address = "JUPyiwrYJFskUPiHa7hkeR8VUtAeFoSYbKedZNsDvCN";
    // Contact order Bob, Alice, Boris: a search for "bo" lists Bob, then Boris, in this order.
    app.shared.contacts = {bob, alice, boris};
    daemon.confirm({"UnlockWallet", "WalletRename", "WalletDelete", "WalletChangeProtection"});
    daemon.keep_wallets_of(app);
    // What the refreshes after a job read (the tests that look at them say their own).
    daemon.replies["WalletBalance"] = vorn_test::balance_reply(app.shared.wallets[0]);
    daemon.replies["WalletTokenList"] = json("[]");
    // Money actions travel on lanes of their own: their replies wait in the port until drained.
    daemon.replies["WalletSend"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  }

  void type(std::string_view text) {
    // Each byte as a character key through the app's full key path; the cast to unsigned char
    // keeps a byte above 127 from becoming a negative code point.
    for (char c : text) app.handle_key_event(ch(static_cast<unsigned char>(c)));
  }
  // Each key given once the screen before it was read: a question is answered
  // only then.
  void press(KeyCode c, int times = 1) {
    for (int i = 0; i < times; ++i) {
      vorn_test::read_wallet_screen(app);
      app.handle_key_event(code(c));
    }
  }
  // Read-only access to the tab's state for the checks.
  const WalletState& w() const { return app.wallets_tab.state; }
  // The list's selected wallet, which a dialog opened from it holds.
  vorn_codec::Uuid selected_id() const { return app.shared.wallets.at(app.wallets_tab.state.selected_wallet).id; }
  // The dialog `view` as its opening leaves it for the selected wallet: the
  // record it reads its wallet from holds that wallet.
  void open_for_selected(WalletView view) {
    // Every dialog's record gets the selected wallet, not only the one `view` reads, so a test
    // needs not know which record that is.
    auto& s = app.wallets_tab.state;
    for (auto* record : {&s.details.wallet, &s.transfer.wallet, &s.secrets.wallet, &s.rename.wallet, &s.deleting,
                         &app.wallets_tab.money.swap.wallet})
      *record = selected_id();
    s.view = view;
  }
  // The transfer form filled from the cleartext wallet (0.5 SOL), then Enter: its review.
  void review_half_a_sol_from_clear() {
    // Clear, the cleartext wallet, so the review's Enter sends without a password step.
    app.wallets_tab.state.selected_wallet = 1;
    open_transfer_dialog(app.wallets_tab, selected_id());
    type("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU");
    press(KeyCode::Tab);
    type("0.5");
    // Enter on the filled form opens the review, TransferConfirm.
    press(KeyCode::Enter);
  }
  // 5 TOK, a token of six decimals.
  static vorn_wallet::TokenBalance tok() {
    vorn_wallet::TokenBalance token;
    token.mint = "MintAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    token.token_account = "Acct1";
    // 5'000'000 raw units at six decimals is 5.000000.
    token.amount = 5'000'000;
    token.amount_ui = "5.000000";
    token.decimals = 6;
    token.symbol = "TOK";
    return token;
  }
  // An empty string when no status is set.
  std::string status() const { return app.wallets_tab.status().text.value_or(""); }

  template <class T>
  const T& last(std::string_view name) {
    // Searched newest first, so a test that sent the same action twice reads the later one.
    for (auto it = daemon.sent.rbegin(); it != daemon.sent.rend(); ++it) {
      if (zere_zover::name(*it) == name) return std::get<T>(it->kind);
    }
    // With none sent, the failure is recorded and a default-built T is returned, so the caller
    // reads empty fields and the test goes on.
    ADD_FAILURE() << "no " << name << " sent";
    static const T none{};
    return none;
  }
};

// ---- Transfer ----

TEST_F(Money, TransferFromAPasswordWalletToAPickedContactSendsOnceForThreeEnters) {
  open_transfer_dialog(app.wallets_tab, selected_id());
  // "bo" matches Bob and Boris, not Alice.
  type("bo");
  ASSERT_TRUE(w().transfer.show_suggestions);
  ASSERT_EQ(w().transfer.suggestions.size(), 2u);  // Bob and Boris, in contact order
  // Down moves from Bob to Boris; the Tab that follows takes the highlighted suggestion as the
  // recipient.
  press(KeyCode::Down);
  press(KeyCode::Tab);
  EXPECT_EQ(w().transfer.recipient.value(), "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v");
  EXPECT_FALSE(w().transfer.show_suggestions);
  // The second Tab moves to the amount field.
  press(KeyCode::Tab);
  type("0.25");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TransferConfirm);
  // Main needs a password, so confirming the review asks for it instead of sending.
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TransferPassword);
  type("hunter22");
  press(KeyCode::Enter, 3);  // before the daemon answers: one unlock, never one with an emptied field
  app.port->drain(app);      // a pass: the unlock's reply, which sends the transfer
  press(KeyCode::Enter);     // and while the transfer is out
  // Three Enters while the unlock was out and one while the send was out still gave one unlock and
  // one send.
  EXPECT_EQ(daemon.count("UnlockWallet"), 1u);
  ASSERT_EQ(daemon.count("WalletSend"), 1u);
  const auto& send = last<DaemonAction::WalletSend>("WalletSend");
  EXPECT_EQ(send.amount, "0.25");
  EXPECT_EQ(send.recipient, "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v");
  EXPECT_EQ(send.wallet_id, "11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(last<DaemonAction::UnlockWallet>("UnlockWallet").password, "hunter22");
  // The field is emptied once its password has been sent.
  EXPECT_TRUE(w().transfer.password.empty());
  EXPECT_EQ(status(), "Submitting transaction...");

  // drain applies the send's reply: the dialog closes, the form is cleared and the signature goes
  // to the activity log.
  app.port->drain(app);
  EXPECT_EQ(status(), "Transfer complete! Sig: 5VERv8NM...diSZkQUW");
  EXPECT_EQ(w().view, WalletView::List);
  EXPECT_TRUE(w().transfer.recipient.value().empty());
  EXPECT_EQ(app.activity_log.entries.back().tx_signature, std::string(kSig));
  ASSERT_TRUE(app.activity_log.entries.back().explorer_url.has_value());
  // The wallet is free again: a new transfer can be confirmed.
  EXPECT_FALSE(app.wallets_tab.money.busy(uuid("11111111-1111-4111-8111-111111111111")));
}

TEST_F(Money, AWrongPasswordSendsNothingAndStaysInThePasswordDialog) {
  // The unlock is refused with the daemon's password code.
  daemon.replies["UnlockWallet"] = vorn_test::refused_password("Invalid password");
  open_transfer_dialog(app.wallets_tab, selected_id());
  type("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU");
  press(KeyCode::Tab);
  type("1");
  press(KeyCode::Enter);
  // The first Enter opens the review, the second confirms it and opens the password step.
  press(KeyCode::Enter);
  type("wrong");
  press(KeyCode::Enter);
  // pump brings the refusal: no send follows and the password step stays open.
  vorn_test::pump(app);
  EXPECT_EQ(daemon.count("WalletSend"), 0u);
  EXPECT_EQ(w().view, WalletView::TransferPassword);
  EXPECT_EQ(status(), "Wrong password");  // the cause said once
  EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Error);
  // A second try is not blocked by the first.
  daemon.replies.erase("UnlockWallet");
  // With the override removed the unlock gets the fake's usual answer, and the transfer follows
  // it: one send.
  type("right-one");
  press(KeyCode::Enter);
  app.port->drain(app);  // a pass: the unlock's reply, which sends the transfer
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
}

// A refused password is told by the daemon's code for it, whatever its words;
// a failure that merely mentions a password is not one.
struct RefusalCase {
  // Given both to UnlockWallet and to WalletExportSeed.
  vorn::tui::DaemonReply reply;
  std::string unlock_said;  // after a failed unlock for a transfer
  std::string export_said;  // after a failed seed export
};
// Only the first is a refusal by code, and its word "Nope" says nothing of passwords; the other
// two mention a password store and decrypting, yet are reported as failures in their own words.
std::vector<RefusalCase> refusal_cases() {
  return {
      {vorn_test::refused_password("Nope"), "Wrong password", "Wrong password"},
      {std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("password store unavailable")),
       "Unlock failed: password store unavailable", "Export failed: Daemon error: password store unavailable"},
      {std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("decrypt helper crashed")),
       "Unlock failed: decrypt helper crashed", "Export failed: Daemon error: decrypt helper crashed"},
  };
}

TEST_F(Money, AWrongPasswordIsToldByTheReplysCodeNotByItsText) {
  for (const auto& c : refusal_cases()) {
    SCOPED_TRACE(c.unlock_said);
    daemon.replies["UnlockWallet"] = c.reply;
    // Back to the list first, so each case opens its transfer afresh.
    app.wallets_tab.state.view = WalletView::List;
    open_transfer_dialog(app.wallets_tab, selected_id());
    type("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU");
    press(KeyCode::Tab);
    type("1");
    // Two Enters: form to review, then review to the password step.
    press(KeyCode::Enter, 2);
    type("typed");
    press(KeyCode::Enter);
    vorn_test::pump(app);
    EXPECT_EQ(status(), c.unlock_said);
    EXPECT_EQ(w().view, WalletView::TransferPassword);

    daemon.replies["WalletExportSeed"] = c.reply;
    app.wallets_tab.state.secrets.wallet = app.shared.wallets[0].id;
    // The export's password step, opened for the selected wallet, Main.
    open_for_selected(WalletView::EnterPassword);
    type("typed");
    press(KeyCode::Enter);
    vorn_test::pump(app);
    // The export flow says the same words with its own prefix and the error's kind.
    EXPECT_EQ(status(), c.export_said);
  }
  // None of the failed unlocks led to a send.
  EXPECT_EQ(daemon.count("WalletSend"), 0u);
}

TEST_F(Money, ACleartextWalletSendsWithoutUnlockAndANoSignatureReplyIsNoPlaceholder) {
  // A reply with no signature field at all.
  daemon.replies["WalletSend"] = json("{}");
  review_half_a_sol_from_clear();
  // Cleartext: the first Enter sends at once; the other two find the send out and do nothing.
  press(KeyCode::Enter, 3);
  EXPECT_EQ(daemon.count("UnlockWallet"), 0u);
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
  app.port->drain(app);
  // The status says no signature came, and the log entry gets neither a signature nor an explorer
  // link.
  EXPECT_EQ(status(), "Transfer complete! submitted, no signature returned");
  EXPECT_FALSE(app.activity_log.entries.back().explorer_url.has_value());
  EXPECT_FALSE(app.activity_log.entries.back().tx_signature.has_value());
}

// While a confirmed send is out its dialog says so and offers neither confirm
// nor cancel; Esc leaves it for the list, the status bar goes on showing the
// send, and its result is said when it comes.
TEST_F(Money, ASendUnderWaySaysSoAndEscLeavesItGoingOn) {
  review_half_a_sol_from_clear();
  ASSERT_EQ(w().view, WalletView::TransferConfirm);
  // Before confirming, the review offers both keys.
  EXPECT_NE(vorn_test::wallet_dialog_words(app, vorn_test::drawn(app, 120, 40)).find("[y] Confirm [n/Esc] Cancel"),
            std::string::npos);
  // Cleartext, so this Enter confirms and the send goes at once.
  press(KeyCode::Enter);
  ASSERT_EQ(daemon.count("WalletSend"), 1u);
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{120, 40}, {80, 24}}) {
    const auto buffer = vorn_test::drawn(app, width, height);
    const std::string shown = vorn_test::wallet_dialog_words(app, buffer);
    EXPECT_NE(shown.find("Transfer Under Way"), std::string::npos) << vorn_test::buffer_text(buffer);
    EXPECT_NE(shown.find("A transaction from this wallet is under way"), std::string::npos)
        << vorn_test::buffer_text(buffer);
    EXPECT_NE(shown.find("[Esc] Close (the send goes on)"), std::string::npos) << vorn_test::buffer_text(buffer);
    // Words of the whole screen, not just the dialog, so "Confirm" or "Cancel" drawn anywhere
    // fails.
    const std::string screen = vorn_test::words_in(buffer, buffer.area());
    EXPECT_EQ(screen.find("Confirm"), std::string::npos) << vorn_test::buffer_text(buffer);
    EXPECT_EQ(screen.find("Cancel"), std::string::npos) << vorn_test::buffer_text(buffer);
  }
  // Neither confirming again nor "cancelling" does anything.
  type("y");
  type("n");
  // y, n and Enter all leave the view and the send count as they were.
  press(KeyCode::Enter);
  EXPECT_EQ(w().view, WalletView::TransferConfirm);
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
  // Escape leaves the dialog for the list while the send stays in app.working.
  press(KeyCode::Escape);
  EXPECT_EQ(w().view, WalletView::List);
  ASSERT_EQ(app.working.size(), 1u);
  EXPECT_EQ(app.working.back().what, "Sending 0.5 SOL");

  // The reply ends the working entry and puts its result on the status line, with the list still
  // shown.
  app.port->drain(app);
  EXPECT_TRUE(app.working.empty());
  EXPECT_EQ(status(), "Transfer complete! Sig: 5VERv8NM...diSZkQUW");
  EXPECT_EQ(w().view, WalletView::List);
}

// A token send refused because its recipient is a token account: the refusal,
// with the owner's address to send to instead, is read whole in the details
// the transfer returns to, at every size.
TEST_F(Money, ARefusedTokenSendIsSaidWholeWithTheOwnersAddress) {
  const vorn_wallet::TokenBalance token = tok();
  // Main holds the token and Details has it selected, the place a failed token transfer returns
  // to.
  app.shared.token_lists[app.shared.wallets[0].id] = {token};
  app.wallets_tab.state.details.wallet = app.shared.wallets[0].id;
  app.wallets_tab.state.details.token_selection = 0;
  open_token_transfer_dialog(app.wallets_tab, selected_id(), token);
  // account is the token account typed as recipient, owner the address the refusal names instead.
  const std::string account = "FRCLU63gsG5dK4PbJqkGKQJ7SWmRDSPuvdcJRMnhJgNs";
  const std::string owner = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  type(account);
  press(KeyCode::Tab);
  type("1");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TokenTransferConfirm);
  const std::string refusal = "Token send failed: RPC error: Recipient " + account +
                              " is a token account, not a wallet address; send to its owner " + owner + " instead";
  // Set only now, so the review and the unlock go through and just the send is refused.
  daemon.replies["WalletTokenSend"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error(refusal));
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TokenTransferPassword);
  type("hunter22");
  press(KeyCode::Enter);
  app.port->drain(app);  // the unlock, which sends the transfer
  app.port->drain(app);  // the refusal
  ASSERT_EQ(w().view, WalletView::Details);
  // The refusal with the flow's own words and the error's kind in front, shown whole.
  const std::string said = "[ERR] Token transfer failed: Daemon error: " + refusal;
  // Including 80x24, where the long line must wrap yet still be read whole in the details.
  for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{80, 24}, {120, 40}, {200, 60}}) {
    const auto buffer = vorn_test::drawn(app, width, height);
    EXPECT_NE(vorn_test::wallet_dialog_words(app, buffer).find(said), std::string::npos)
        << width << "x" << height << "\n" << vorn_test::buffer_text(buffer);
  }
}

TEST_F(Money, TransferValidationAndSuggestionKeys) {
  open_transfer_dialog(app.wallets_tab, selected_id());
  // On an empty form the recipient is checked first.
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Recipient address required");
  type("b");
  EXPECT_FALSE(w().transfer.show_suggestions);  // one byte shows nothing
  // "bO" matches Bob and Boris, whatever the letters' case.
  type("O");                                    // case ignored
  ASSERT_TRUE(w().transfer.show_suggestions);
  press(KeyCode::Up);
  // Up from the first suggestion wraps to the last, index 1 of two.
  EXPECT_EQ(w().transfer.selected_suggestion, 1u);  // wraps to the last
  // Escape closes only the suggestions; the dialog stays open.
  press(KeyCode::Escape);
  EXPECT_FALSE(w().transfer.show_suggestions);
  EXPECT_EQ(w().view, WalletView::Transfer);
  // With a recipient typed, the amount is checked next.
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Amount required");
  press(KeyCode::Tab);
  type("1.2.3x");
  EXPECT_EQ(w().transfer.amount.value(), "1.23");  // a second "." and letters are ignored
  press(KeyCode::Tab);
  // Tab from the amount goes back to the recipient field.
  type("m");
  EXPECT_EQ(w().transfer.recipient.value(), "bOm");  // m is typed in the recipient
  press(KeyCode::Escape);  // suggestions gone ("bom" matches nobody)
  EXPECT_EQ(w().view, WalletView::List);
}

// ---- Airdrop ----

TEST_F(Money, AirdropLimitsAndMainnetInAnyCase) {
  struct Case {
    std::string amount;
    std::string status;
  };
  // Just above the 5 SOL cap, zero, and a malformed number: each is refused and the dialog stays
  // open.
  for (const Case& c : {Case{"5.000000001", "Amount must be between 0 and 5 SOL"},
                        Case{"0", "Amount must be between 0 and 5 SOL"}, Case{"1..2", "Invalid amount"}}) {
    open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
    // Clears the amount the dialog prefills, so the typed one stands alone.
    app.wallets_tab.state.airdrop.amount.reset();
    type(c.amount);
    press(KeyCode::Enter);
    EXPECT_EQ(status(), c.status) << c.amount;
    EXPECT_EQ(w().view, WalletView::Airdrop) << c.amount;
  }
  EXPECT_EQ(daemon.count("WalletAirdrop"), 0u);

  // Mainnet written in mixed case is still recognised: the dialog does not open.
  app.shared.wallets[0].custom_cluster = "MainNet-Beta";
  app.wallets_tab.state.view = WalletView::List;
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  EXPECT_EQ(status(), "Airdrop not available on mainnet");
  EXPECT_EQ(w().view, WalletView::List);
  // A dialog already open when the cluster turned to mainnet checks again on Enter and closes.
  app.wallets_tab.state.view = WalletView::Airdrop;  // opened before the cluster changed
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Airdrop not available on mainnet");
  EXPECT_EQ(w().view, WalletView::List);
  EXPECT_EQ(daemon.count("WalletAirdrop"), 0u);

  app.shared.wallets[0].custom_cluster.reset();
  daemon.replies["WalletAirdrop"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  app.wallets_tab.state.airdrop.amount.reset();
  // Exactly 5 is allowed: the cap includes its bound.
  type("5");
  press(KeyCode::Enter);
  ASSERT_EQ(daemon.count("WalletAirdrop"), 1u);
  EXPECT_DOUBLE_EQ(last<DaemonAction::WalletAirdrop>("WalletAirdrop").amount_sol, 5.0);
  EXPECT_EQ(status(), "Requesting 5 SOL airdrop...");
  // drain applies the airdrop's reply.
  app.port->drain(app);
  EXPECT_EQ(status(), "Airdrop complete! 5 SOL received. Sig: 5VERv8NM...diSZkQUW");
}

// The balance refresh a money job starts updates the list but leaves the job's
// own result on the status line; a refresh asked for with b still says the balance.
TEST_F(Money, TheRefreshAfterAJobKeepsItsResultOnTheStatusLine) {
  daemon.keep_wallets_of(app);
  // A balance of 7 SOL for the refreshes to read.
  daemon.replies["WalletBalance"] =
      json(R"({"balance_lamports":7000000000,"balance_sol":"7.000000000","from_chain":true,"name":"Main",)"
           R"("wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})");
  daemon.replies["WalletAirdrop"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  // The amount the dialog prefills, 1.0, is the one sent.
  press(KeyCode::Enter);  // the prefilled 1.0
  app.port->drain(app);   // the airdrop's reply, which starts the balance refresh
  ASSERT_EQ(daemon.count("WalletBalance"), 1u);
  // The refresh the airdrop's reply started stays marked until its own reply comes.
  EXPECT_TRUE(app.shared.balance_refreshing.contains(app.shared.wallets[0].id));
  app.port->drain(app);  // the refresh's reply
  // The airdrop's result stays on the status line after the refresh's reply.
  EXPECT_EQ(status(), "Airdrop complete! 1.0 SOL received. Sig: 5VERv8NM...diSZkQUW");
  EXPECT_FALSE(app.shared.balance_refreshing.contains(app.shared.wallets[0].id));

  open_transfer_dialog(app.wallets_tab, selected_id());
  type("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");  // Bob's address: the suggestion takes the first Tab
  press(KeyCode::Tab);
  press(KeyCode::Tab);
  type("0.5");
  press(KeyCode::Enter);
  // Made cleartext only after the review, so the confirming Enter sends without an unlock step.
  app.shared.wallets[0].protection_level = vorn_wallet::ProtectionLevel::Cleartext;
  press(KeyCode::Enter);
  // First the send's reply, then the refresh it starts.
  app.port->drain(app);
  app.port->drain(app);
  EXPECT_EQ(status(), "Transfer complete! Sig: 5VERv8NM...diSZkQUW");

  // b asks for a refresh itself, and that refresh's reply does name the balance: 7'000'000'000
  // lamports as 7 SOL.
  type("b");
  app.port->drain(app);
  EXPECT_EQ(status(), "Balance: 7 SOL");
}

// ---- Seed display ----

TEST_F(Money, SeedDisplayRevealsAndAnyKeyWipes) {
  // The export is refused by the password code.
  daemon.replies["WalletExportSeed"] =
      vorn_test::refused_password("Decrypt: decryption error: wrong password or corrupted data");
  app.wallets_tab.state.secrets.wallet = app.shared.wallets[0].id;
  open_for_selected(WalletView::EnterPassword);
  type("nope");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(status(), "Wrong password");
  EXPECT_EQ(w().view, WalletView::EnterPassword);
  // The refused password is wiped from the field.
  EXPECT_TRUE(w().secrets.password.empty());

  daemon.replies["WalletExportSeed"] = json(R"({"seed_phrase":"a b c","private_key":"KEY"})");
  // The field was emptied by the refusal, so the password sent is "right" alone, as checked below.
  type("right");
  press(KeyCode::Enter, 2);  // the second before the daemon answers sends nothing
  vorn_test::pump(app);
  EXPECT_EQ(daemon.count("WalletExportSeed"), 2u);  // the refused one, then this one
  ASSERT_EQ(w().view, WalletView::ShowSeed);
  EXPECT_EQ(w().secrets.revealed_seed_phrase->view(), "a b c");
  EXPECT_EQ(last<DaemonAction::WalletExportSeed>("WalletExportSeed").password, "right");
  type("x");  // any key leaves
  EXPECT_EQ(w().view, WalletView::List);
  // Leaving wipes the phrase, the key and the dialog's wallet record.
  EXPECT_FALSE(w().secrets.revealed_seed_phrase.has_value());
  EXPECT_FALSE(w().secrets.revealed_private_key.has_value());
  EXPECT_FALSE(w().secrets.wallet.has_value());
}

// ---- Protection change ----

TEST_F(Money, PasswordToPasswordWithTwelveBytesAndAWrongCurrentPassword) {
  // A plain daemon error, not the password code, yet this flow says "Invalid password".
  daemon.replies["UnlockWallet"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("bad"));
  open_for_selected(WalletView::ChangeProtectionCurrentPassword);  // as Details opens it for a password wallet
  type("old-secret");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(status(), "Invalid password");
  // The typed current password stays in the field, so the next Enter retries it without typing
  // again.
  EXPECT_EQ(w().view, WalletView::ChangeProtectionCurrentPassword);
  daemon.replies.erase("UnlockWallet");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionSelect);
  // Down, then Enter on that row, opens the new-password step.
  press(KeyCode::Down);
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionNewPassword);
  // Twelve characters, past the minimum of eight.
  type("twelve-bytes");
  press(KeyCode::Enter);  // to the confirmation field
  type("twelve-bytes");
  // The change itself fails this time.
  daemon.replies["WalletChangeProtection"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("busy"));
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(status(), "Failed to change protection: Daemon error: busy");
  daemon.replies.erase("WalletChangeProtection");
  // The retry sends the change again with the current password still held.
  press(KeyCode::Enter);  // the retry sends the current password again
  vorn_test::pump(app);
  ASSERT_EQ(daemon.count("WalletChangeProtection"), 2u);
  const auto& change = last<DaemonAction::WalletChangeProtection>("WalletChangeProtection");
  EXPECT_EQ(change.old_password, "old-secret");
  EXPECT_EQ(change.new_password, "twelve-bytes");
  // The level travels in lowercase, with no key file path.
  EXPECT_EQ(change.protection_level, "password");
  EXPECT_FALSE(change.key_file_path.has_value());
  EXPECT_EQ(w().view, WalletView::Details);
  EXPECT_EQ(status(), "Protection changed to Password for Main");
  // Both secret fields are wiped once the change succeeds.
  EXPECT_TRUE(w().secrets.current_password.empty());
  EXPECT_TRUE(w().secrets.new_password.empty());
}

TEST_F(Money, NewPasswordRules) {
  app.wallets_tab.state.selected_wallet = 0;  // its current password taken, as the chooser comes after it
  open_for_selected(WalletView::ChangeProtectionSelect);
  press(KeyCode::Down);
  press(KeyCode::Enter);
  // Enter on the empty field: too short.
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Password must be at least 8 characters");
  type("short");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Password must be at least 8 characters");
  // Appended to "short", making eleven characters, which pass the length rule; Tab then moves to
  // the confirmation field.
  type("er-one");  // "shorter-one"
  press(KeyCode::Tab);
  type("different");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Passwords do not match");
  EXPECT_EQ(daemon.count("WalletChangeProtection"), 0u);
  // Escape leaves the new-password step for the chooser, with nothing sent.
  press(KeyCode::Escape);
  EXPECT_EQ(w().view, WalletView::ChangeProtectionSelect);
  // Up reaches Cleartext, which needs no further step.
  press(KeyCode::Up);
  press(KeyCode::Enter);  // cleartext applies at once
  EXPECT_EQ(last<DaemonAction::WalletChangeProtection>("WalletChangeProtection").protection_level, "cleartext");
}

// ---- Rename and delete ----

TEST_F(Money, RenameChecksNamesAndDeleteMovesTheSelection) {
  app.wallets_tab.state.rename.wallet = app.shared.wallets[0].id;
  // The rename field starts as "Main"; four Backspaces clear it.
  app.wallets_tab.state.rename.name = vorn_term::TextInput("Main");
  open_for_selected(WalletView::Rename);
  press(KeyCode::Backspace, 4);
  // "Clear" is the other wallet's name: refused.
  type("Clear");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Wallet with this name already exists");
  // Two spaces after "Clear" make seven characters, and seven Backspaces empty the field.
  type("  ");
  press(KeyCode::Backspace, 7);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Name cannot be empty");
  // Spaces around the name are trimmed before sending, and the app's list takes the new name.
  type(" Savings ");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(last<DaemonAction::WalletRename>("WalletRename").new_name, "Savings");
  EXPECT_EQ(app.shared.wallets[0].name, "Savings");
  EXPECT_EQ(w().view, WalletView::List);

  // Deleting Clear, the last row.
  app.wallets_tab.state.selected_wallet = 1;
  // The holdings read as the question opens are answered by answer_holdings(0), and the single
  // Enter below deletes with no name typed.
  daemon.answer_holdings(0);
  app.handle_key_event(ch(U'd'));
  vorn_test::pump(app);  // what the wallet holds, read as the question opens
  // The reload drops the deleted wallet.
  daemon.answers["WalletList"] = [this](const DaemonAction&) -> DaemonReply {
    auto left = app.shared.wallets;
    // The reload answers without its last wallet, Clear.
    left.pop_back();
    return vorn_test::wallet_list_reply(left);
  };
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(last<DaemonAction::WalletDelete>("WalletDelete").wallet_id, "22222222-2222-4222-8222-222222222222");
  // Row 1 no longer exists, so the selection moves to 0.
  EXPECT_EQ(w().selected_wallet, 0u);
  EXPECT_EQ(w().view, WalletView::List);
}

// ---- Tokens ----

TEST_F(Money, TokenTransferRefusesMoreDecimalsThanTheMintHas) {
  const vorn_wallet::TokenBalance token = tok();
  app.wallets_tab.state.selected_wallet = 1;  // sent from the cleartext wallet, without an unlock
  open_token_transfer_dialog(app.wallets_tab, selected_id(), token);
  type("Dest-1_x");  // "-" and "_" are not address characters
  EXPECT_EQ(w().transfer.recipient.value(), "Dest1x");
  press(KeyCode::Tab);
  // Seven decimals against the token's six.
  type("1.0000001");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Invalid amount format");
  EXPECT_EQ(w().view, WalletView::TokenTransfer);
  // Backspace drops only the seventh decimal; the recipient is then checked and refused, Dest1x
  // being far too short.
  press(KeyCode::Backspace);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Invalid recipient address: String is the wrong size");
  EXPECT_EQ(w().view, WalletView::TokenTransfer);
  EXPECT_EQ(w().transfer.amount.value(), "1.000000") << "the input stays";
  // A valid address set directly, without keys.
  app.wallets_tab.state.transfer.recipient = vorn_term::TextInput("7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TokenTransferConfirm);
  daemon.replies["WalletTokenSend"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  // Cleartext: the confirming Enter sends, and the second finds the send out: one send.
  press(KeyCode::Enter, 2);
  ASSERT_EQ(daemon.count("WalletTokenSend"), 1u);
  // The amount is sent with the six decimals typed.
  EXPECT_EQ(last<DaemonAction::WalletTokenSend>("WalletTokenSend").amount, "1.000000");
  app.port->drain(app);
  EXPECT_EQ(status(), "Token transfer complete! Sig: 5VERv8NM...diSZkQUW");
  // Back to Details, where a token transfer starts.
  EXPECT_EQ(w().view, WalletView::Details);
}

TEST_F(Money, TabKeepsATypedCustomOutputMintAndAnEmptyOneGoesBackToTheList) {
  constexpr std::string_view kMint = "Mint1111111111111111111111111111111111111111";
  app.wallets_tab.state.selected_wallet = 1;
  open_swap_dialog(app.wallets_tab, vorn_test::WalletsUses(app));
  auto& s = app.wallets_tab.money.swap;
  // Where Enter on the custom row leaves the form.
  s.focus = 1;
  // Focus 1 in search mode: the output field searching mints.
  s.search_mode = true;
  type(kMint);
  press(KeyCode::Tab);
  // Tab moves on to field 2, keeping the typed mint and search mode, with the hit list hidden.
  EXPECT_EQ(s.focus, 2);
  EXPECT_TRUE(s.search_mode);
  EXPECT_FALSE(s.show_suggestions);
  EXPECT_EQ(s.output_text.value(), kMint);
  // The quote request takes the typed mint (and stops at the missing amount).
  press(KeyCode::Enter);
  EXPECT_EQ(s.error.value_or(""), "Amount required");
  // The field now shows the mint shortened to its first eight characters and "...".
  EXPECT_EQ(s.output_text.value(), "Mint1111...");

  s.focus = 1;
  // An emptied output field and Tab: search mode is left.
  s.output_text.reset();
  press(KeyCode::Tab);
  EXPECT_EQ(s.focus, 2);
  EXPECT_FALSE(s.search_mode);
}

TEST_F(Money, ClosingThreeEmptyAccountsStartsThreeJobs) {
  app.wallets_tab.state.selected_wallet = 1;
  // Clear needs no unlock, so Enter starts the closes at once.
  app.wallets_tab.state.transfer.empty_token_accounts = {"A1", "A2", "A3"};
  open_for_selected(WalletView::CloseEmptyTokens);
  daemon.replies["WalletCloseTokenAccount"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  press(KeyCode::Enter);
  // One close job per account.
  EXPECT_EQ(daemon.count("WalletCloseTokenAccount"), 3u);
  EXPECT_EQ(status(), "Closing 3 empty token accounts...");
  EXPECT_EQ(w().view, WalletView::Details);
  // The list is emptied as the jobs start, and the view returns to Details.
  EXPECT_TRUE(w().transfer.empty_token_accounts.empty());
  app.port->drain(app);
  EXPECT_EQ(status(), "Token account closed! Rent recovered. Sig: 5VERv8NM...diSZkQUW");
}

TEST_F(Money, AnExportReplyWithoutThePhraseShowsNoEmptyPhrase) {
  // A reply lacking seed_phrase.
  daemon.replies["WalletExportSeed"] = json(R"({"private_key":"KEY"})");
  app.wallets_tab.state.secrets.wallet = app.shared.wallets[0].id;
  open_for_selected(WalletView::EnterPassword);
  type("right");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  // An unreadable reply keeps the password step open and reveals nothing.
  EXPECT_EQ(w().view, WalletView::EnterPassword);
  EXPECT_FALSE(w().secrets.revealed_seed_phrase.has_value());
  EXPECT_EQ(status(),
            "Export failed: The daemon's reply could not be read (ExportedSecretsResponse: missing field `seed_phrase`)");
}

TEST_F(Money, CloseTokensPasswordTellsAWrongPassword) {
  // Main needs a password, so Enter asks for it before any close.
  app.wallets_tab.state.transfer.empty_token_accounts = {"A1"};
  open_for_selected(WalletView::CloseEmptyTokens);
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::CloseTokensPassword);
  daemon.replies["UnlockWallet"] =
      vorn_test::refused_password("Decrypt: decryption error: wrong password or corrupted data");
  type("bad");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  // This flow words the refusal "Incorrect password".
  EXPECT_EQ(status(), "Incorrect password");
  EXPECT_EQ(w().view, WalletView::CloseTokensPassword);
  // The password is wiped and no close is sent.
  EXPECT_TRUE(w().transfer.password.empty());
  EXPECT_EQ(daemon.count("WalletCloseTokenAccount"), 0u);
}

// ---- What is refused where it is typed ----

TEST_F(Money, AZeroAmountOrABadRecipientIsRefusedBeforeAnyUnlockAndTheFormStays) {
  struct Case {
    std::string recipient;
    std::string amount;
    std::string status;
  };
  // Both zeros, even with nine decimals, are refused by value; NotAnAddress is 12 characters, the
  // wrong size; 0OIl is made only of characters Base58 leaves out.
  const std::vector<Case> table = {
      {"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU", "0", "Amount must be greater than 0"},
      {"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU", "0.000000000", "Amount must be greater than 0"},
      {"NotAnAddress", "1", "Invalid recipient address: String is the wrong size"},
      {"0OIl", "1", "Invalid recipient address: Invalid Base58 string"},
  };
  for (const auto& c : table) {
    open_transfer_dialog(app.wallets_tab, selected_id());
    type(c.recipient);  // matches no contact: no suggestions
    // The amount field focused directly, without a key.
    app.wallets_tab.state.transfer.focus = 1;
    type(c.amount);
    press(KeyCode::Enter);
    EXPECT_EQ(status(), c.status) << c.recipient << " " << c.amount;
    EXPECT_EQ(w().view, WalletView::Transfer);
    // A refused input stays as typed, so it can be corrected.
    EXPECT_EQ(w().transfer.recipient.value(), c.recipient) << "the input stays";
    EXPECT_EQ(w().transfer.amount.value(), c.amount);
  }
  // All refused before any unlock or send reached the daemon.
  EXPECT_EQ(daemon.count("UnlockWallet"), 0u);
  EXPECT_EQ(daemon.count("WalletSend"), 0u);
}

// ---- The protection chooser ----

TEST_F(Money, TheProtectionChooserOpensOnTheCurrentLevelSoEnterEnterStripsNothing) {
  daemon.keep_wallets_of(app);
  vorn_test::TempDir dir{"vorn-keyfile"};
  const auto key_file = dir.path() / "wallet.key";
  // The file's contents are what this key-file wallet unlocks with: the cleartext change below
  // sends them as old_password.
  vorn_test::write_key_file(key_file, "key-file-secret");
  auto& main = app.shared.wallets[0];
  main.protection_level = vorn_wallet::ProtectionLevel::KeyFile;
  main.key_file_path = key_file.string();
  const auto open_chooser = [&] {
    open_for_selected(WalletView::Details);
    // The Details row whose Enter opens the protection step.
    app.wallets_tab.state.details.row = 3;
    press(KeyCode::Enter);
  };
  // A key-file wallet: the chooser is on KeyFile (once its file is read); Enter asks for the new file.
  open_chooser();
  // The chooser opens only once the key file is read, so the test waits for it.
  ASSERT_TRUE(vorn_test::settle(app, [&] { return w().view == WalletView::ChangeProtectionSelect; }));
  // Row 2, KeyFile, the wallet's current level.
  EXPECT_EQ(w().secrets.protection_selected, 2u);
  press(KeyCode::Enter);
  EXPECT_EQ(w().view, WalletView::ChangeProtectionKeyFile);
  // An empty path is refused and nothing is sent.
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Please enter a file path or HTTPS URL");
  EXPECT_EQ(daemon.count("WalletChangeProtection"), 0u);
  // Cleartext only when chosen: its letter, then Enter.
  press(KeyCode::Escape);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionSelect);
  // c selects Cleartext, row 0.
  type("c");
  EXPECT_EQ(w().secrets.protection_selected, 0u);
  press(KeyCode::Enter);
  ASSERT_EQ(daemon.count("WalletChangeProtection"), 1u);
  EXPECT_EQ(last<DaemonAction::WalletChangeProtection>("WalletChangeProtection").protection_level, "cleartext");
  // old_password carries the key file's contents.
  EXPECT_EQ(last<DaemonAction::WalletChangeProtection>("WalletChangeProtection").old_password, "key-file-secret");

  // A password wallet: its current password first, then the chooser on Password.
  daemon.sent.clear();
  // Main set back to a password wallet; the record was cleared just before, so the counts below
  // see only this part.
  app.shared.wallets[0] =
      wallet("11111111-1111-4111-8111-111111111111", "Main", vorn_wallet::ProtectionLevel::Password);
  open_chooser();
  ASSERT_EQ(w().view, WalletView::ChangeProtectionCurrentPassword);
  daemon.replies["UnlockWallet"] = vorn_test::refused_password("Invalid password");
  // Enter on the empty field is answered by the refusal.
  press(KeyCode::Enter);
  vorn_test::pump(app);
  EXPECT_EQ(w().view, WalletView::ChangeProtectionCurrentPassword);
  daemon.replies.erase("UnlockWallet");
  type("current-pw");
  press(KeyCode::Enter);
  vorn_test::pump(app);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionSelect);
  // Row 1, Password, its current level; Enter there asks for a new password and sends nothing.
  EXPECT_EQ(w().secrets.protection_selected, 1u);
  press(KeyCode::Enter);
  EXPECT_EQ(w().view, WalletView::ChangeProtectionNewPassword);
  EXPECT_EQ(daemon.count("WalletChangeProtection"), 0u);

  // A cleartext wallet: Enter on Cleartext changes nothing and says so.
  press(KeyCode::Escape);
  // Clear, a cleartext wallet: its chooser opens on row 0.
  app.wallets_tab.state.selected_wallet = 1;
  open_chooser();
  ASSERT_EQ(w().view, WalletView::ChangeProtectionSelect);
  EXPECT_EQ(w().secrets.protection_selected, 0u);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Already Cleartext: nothing changed");
  EXPECT_EQ(daemon.count("WalletChangeProtection"), 0u);
}

// ---- Closing token accounts ----

TEST_F(Money, AClosedAccountLeavesTheListAndTheListIsReadAgain) {
  const auto id = app.shared.wallets[1].id;
  vorn_wallet::TokenBalance empty;
  empty.mint = "MintAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  empty.token_account = "A1";
  vorn_wallet::TokenBalance held = empty;
  held.token_account = "A2";
  held.amount = 5;
  // A1 empty, A2 holding 5 raw units.
  app.shared.token_lists[id] = {empty, held};
  app.wallets_tab.state.selected_wallet = 1;
  app.wallets_tab.state.transfer.empty_token_accounts = {"A1"};
  open_for_selected(WalletView::CloseEmptyTokens);
  daemon.replies["WalletCloseTokenAccount"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  press(KeyCode::Enter);
  app.port->drain(app);
  // Only A2 remains once A1's close reply is applied.
  ASSERT_EQ(app.shared.token_lists[id].size(), 1u);
  EXPECT_EQ(app.shared.token_lists[id][0].token_account, "A2");
  EXPECT_EQ(daemon.count("WalletTokenList"), 1u) << "the list is read again from the chain";
}

// A close is a transaction the wallet signs: one the network took without
// confirming it, or whose answer was lost, may have landed. It is said and
// logged so, with its signature where there is one, never "Failed to close",
// and the wallet's kept sends are read to follow it.
TEST_F(Money, AClosingThatMayHaveLandedIsSaidSoNeverFailed) {
  struct Case {
    const char* what;
    ziza_dodezi::DaemonClientError answer;
    std::string said, logged;
    bool kept_sends_read;  // at once; a daemon gone is asked again once it is back
  };
  const std::string sig(kSig);
  const std::string unsure = vorn_core::may_have_landed_text(sig, "close");
  const std::string gone = vorn_core::reply_lost_send_text("close");
  // The first answer ends with the may-have-landed note and is said and logged as unsure; the
  // second is a closed connection, said as gone and logged as the A1 prefix plus gone's words
  // after its first ": ", so "X: Y" would log as "May have landed: close of token account A1: Y".
  const Case cases[] = {
      {"the node's answer lost",
       ziza_dodezi::DaemonClientError::daemon_error("Close failed: RPC error: Transaction failed: HTTP status 500 "
                                                    "Internal Server Error" +
                                                    vorn_core::may_have_landed_note(sig, "close")),
       unsure, unsure, true},
      {"the daemon's answer lost", ziza_dodezi::DaemonClientError::closed(), gone,
       "May have landed: close of token account A1: " + gone.substr(gone.find(": ") + 2), false},
  };
  // Kept sends are answered with an empty list.
  daemon.replies["WalletDetails"] = json(R"({"id":"w","kept_sends":[]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.activity_log.entries.clear();
    // The count before this case, so each case checks only its own reads.
    const std::size_t details_read = daemon.count("WalletDetails");
    app.wallets_tab.state.selected_wallet = 1;
    app.wallets_tab.state.transfer.empty_token_accounts = {"A1"};
    open_for_selected(WalletView::CloseEmptyTokens);
    daemon.replies["WalletCloseTokenAccount"] = std::unexpected(c.answer);
    press(KeyCode::Enter);
    app.port->drain(app);
    EXPECT_EQ(status(), c.said);
    // Warning, not Error, for both.
    EXPECT_EQ(app.wallets_tab.status().kind, StatusKind::Warning);
    const auto& entries = app.activity_log.entries;
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const vorn::LogEntry& e) {
      return e.message.find("Failed to close") != std::string::npos;
    }));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const vorn::LogEntry& e) {
      return e.level == vorn_config::LogLevel::Warn && e.message == c.logged;
    }));
    // The first case reads the kept sends during this pass; the second reads none.
    EXPECT_EQ(daemon.count("WalletDetails") > details_read, c.kept_sends_read);
  }
}

// ---- The palette's wallet commands do what their keys do ----

TEST_F(Money, PaletteWalletCommandsRunTheirFlowsAsTheirKeysDo) {
  // run picks a palette command by name from the Dashboard with the list view, runs it and
  // requires the switch to the Wallets tab.
  const auto run = [&](std::string_view name) {
    app.current_tab = Tab::Dashboard;
    app.wallets_tab.state.view = WalletView::List;
    app.palette.open = true;
    app.palette.query.clear();
    // The command list is rebuilt for an empty query before searching it.
    app.refresh_palette_commands();
    for (std::size_t i = 0; i < app.palette.filtered.size(); ++i) {
      // No break: the last entry with that name is the one selected.
      if (app.palette.filtered[i].name == name) app.palette.selected = i;
    }
    ASSERT_EQ(app.palette.filtered[app.palette.selected].name, name);
    app.execute_palette_command();
    EXPECT_EQ(app.current_tab, Tab::Wallets) << name;
  };
  run("Refresh Balance");
  EXPECT_EQ(status(), "Refreshing balance...");
  // The balance job is sent and Main is marked refreshing.
  EXPECT_EQ(daemon.count("WalletBalance"), 1u) << "the balance job runs";
  EXPECT_TRUE(app.shared.balance_refreshing.contains(app.shared.wallets[0].id));

  run("Swap Tokens");
  EXPECT_EQ(w().view, WalletView::Swap);
  ASSERT_FALSE(app.wallets_tab.money.swap.from_tokens.empty()) << "prepared as the swap key prepares it";

  run("Export Seed/Key");
  EXPECT_EQ(w().view, WalletView::EnterPassword) << "the password step comes first";
  // Opened for Main, the selected wallet, with nothing revealed yet.
  EXPECT_EQ(w().secrets.wallet, app.shared.wallets[0].id);
  EXPECT_FALSE(w().secrets.revealed_seed_phrase.has_value());

  run("Send Funds");
  EXPECT_EQ(w().view, WalletView::Transfer);
  EXPECT_EQ(w().transfer.wallet, app.shared.wallets[0].id);
}

// Opening the airdrop dialog leaves its trace in the activity log.
TEST_F(Money, OpeningTheAirdropDialogIsLogged) {
  const auto has = [&](std::string_view text) {
    for (const auto& e : app.activity_log.entries) {
      if (e.message == text) return true;
    }
    return false;
  };
  // The log level is raised to Debug first; the messages checked below are read from the log at
  // that level.
  app.config.settings.log_level = vorn_config::LogLevel::Debug;
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  EXPECT_TRUE(has("Opening airdrop view for wallet 'Main' on devnet"));
  app.wallets_tab.state.view = WalletView::List;
  // A custom cluster: a warning beside the opening line.
  app.shared.wallets[0].custom_cluster = "Custom";
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  EXPECT_TRUE(has("Airdrop on custom RPC - may not work"));
  EXPECT_TRUE(has("Opening airdrop view for wallet 'Main' on custom"));
  app.wallets_tab.state.view = WalletView::List;
  // Mainnet in mixed case: the attempt is logged and the dialog does not open.
  app.shared.wallets[0].custom_cluster = "Mainnet-Beta";
  open_airdrop_dialog(app.wallets_tab, vorn_test::WalletsUses(app), true);
  EXPECT_TRUE(has("Airdrop attempted on mainnet wallet"));
  EXPECT_EQ(w().view, WalletView::List);
}

}  // namespace

}  // namespace wallet_money_test
