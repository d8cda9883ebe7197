// The Wallets tab's money and secret dialogs against a recording daemon: the
// transfer road with its one-confirmation rule, unlock failures, airdrop limits,
// seed display and wiping, protection change, rename, delete, token transfer
// and closing, and the swap's request.
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "json/parse.hpp"
#include "tui/app.hpp"
#include "tui/wallet_money.hpp"
#include "tui/wallet_money_jobs.hpp"
#include "tui/wallet_refresh.hpp"
#include "tui/wallet_views.hpp"
#include "tui_test_helpers.hpp"

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using zere_zover::DaemonAction;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

using vorn_test::uuid;

constexpr std::string_view kSig = "5VERv8NMvzbJMEkV8xnrLkEaWRtSz9CosKDYjCJjBRnbJLgp8uirBgmQpjKhoR4tjF3ZpRzrFmBV6UjKdiSZkQUW";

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
  App app = App::create(vorn_config::Config{}, daemon.handler(), "/nonexistent/vorn.sock");

  void SetUp() override {
    app.current_tab = Tab::Wallets;
    app.content_focused = true;
    app.wallet_state.wallets = {
        wallet("11111111-1111-4111-8111-111111111111", "Main", vorn_wallet::ProtectionLevel::Password),
        wallet("22222222-2222-4222-8222-222222222222", "Clear", vorn_wallet::ProtectionLevel::Cleartext),
    };
    vorn_db::AddressBookRow bob;
    bob.name = "Bob";
    bob.address = "BobAddr1111111111111111111111111111111111111";
    vorn_db::AddressBookRow boris;
    boris.name = "Boris";
    boris.address = "Bor1sAddr22222222222222222222222222222222222";
    vorn_db::AddressBookRow alice;
    alice.name = "Alice";
    alice.address = "A1ice333333333333333333333333333333333333333";
    app.address_book.contacts = {bob, alice, boris};
    // Jobs answer at once from the same fake; their results wait in the inbox until drained.
    app.money_jobs.inline_request = daemon.handler();
    daemon.replies["WalletSend"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  }

  void type(std::string_view text) {
    for (char c : text) app.handle_key_event(ch(static_cast<unsigned char>(c)));
  }
  void press(KeyCode c, int times = 1) {
    for (int i = 0; i < times; ++i) app.handle_key_event(code(c));
  }
  const WalletState& w() const { return app.wallet_state; }
  std::string status() const { return w().status.value_or(""); }

  template <class T>
  const T& last(std::string_view name) {
    for (auto it = daemon.sent.rbegin(); it != daemon.sent.rend(); ++it) {
      if (zere_zover::name(*it) == name) return std::get<T>(it->kind);
    }
    ADD_FAILURE() << "no " << name << " sent";
    static const T none{};
    return none;
  }
};

// ---- Transfer ----

TEST_F(Money, TransferFromAPasswordWalletToAPickedContactSendsOnceForThreeEnters) {
  open_transfer_dialog(app);
  type("bo");
  ASSERT_TRUE(w().show_transfer_suggestions);
  ASSERT_EQ(w().transfer_suggestions.size(), 2u);  // Bob and Boris, in contact order
  press(KeyCode::Down);
  press(KeyCode::Tab);
  EXPECT_EQ(w().transfer_recipient.value(), "Bor1sAddr22222222222222222222222222222222222");
  EXPECT_FALSE(w().show_transfer_suggestions);
  press(KeyCode::Tab);
  type("0.25");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TransferConfirm);
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TransferPassword);
  type("hunter22");
  press(KeyCode::Enter, 3);
  EXPECT_EQ(daemon.count("UnlockWallet"), 1u);
  ASSERT_EQ(daemon.count("WalletSend"), 1u);
  const auto& send = last<DaemonAction::WalletSend>("WalletSend");
  EXPECT_EQ(send.amount, "0.25");
  EXPECT_EQ(send.recipient, "Bor1sAddr22222222222222222222222222222222222");
  EXPECT_EQ(send.wallet_id, "11111111-1111-4111-8111-111111111111");
  EXPECT_EQ(last<DaemonAction::UnlockWallet>("UnlockWallet").password, "hunter22");
  EXPECT_TRUE(w().password_input.empty());
  EXPECT_EQ(status(), "Submitting transaction...");

  drain_money_results(app);
  EXPECT_EQ(status(), "Transfer complete! Sig: 5VERv8NM...diSZkQUW");
  EXPECT_EQ(w().view, WalletView::List);
  EXPECT_TRUE(w().transfer_recipient.value().empty());
  EXPECT_EQ(app.log_entries.back().tx_signature, std::string(kSig));
  ASSERT_TRUE(app.log_entries.back().explorer_url.has_value());
  // The wallet is free again: a new transfer can be confirmed.
  EXPECT_FALSE(app.money.busy(uuid("11111111-1111-4111-8111-111111111111")));
}

TEST_F(Money, AWrongPasswordSendsNothingAndStaysInThePasswordDialog) {
  daemon.replies["UnlockWallet"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("Invalid password"));
  open_transfer_dialog(app);
  type("Someone");
  press(KeyCode::Tab);
  type("1");
  press(KeyCode::Enter);
  press(KeyCode::Enter);
  type("wrong");
  press(KeyCode::Enter);
  EXPECT_EQ(daemon.count("WalletSend"), 0u);
  EXPECT_EQ(w().view, WalletView::TransferPassword);
  EXPECT_EQ(status(), "Wrong password: Daemon error: Invalid password");
  EXPECT_EQ(w().status_kind, 2);
  // A second try is not blocked by the first.
  daemon.replies.erase("UnlockWallet");
  type("right-one");
  press(KeyCode::Enter);
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
}

TEST_F(Money, ACleartextWalletSendsWithoutUnlockAndANoSignatureReplyIsNoPlaceholder) {
  daemon.replies["WalletSend"] = json("{}");
  app.wallet_state.selected_wallet = 1;
  open_transfer_dialog(app);
  type("Dest1111");
  press(KeyCode::Tab);
  type("0.5");
  press(KeyCode::Enter);
  press(KeyCode::Enter, 3);
  EXPECT_EQ(daemon.count("UnlockWallet"), 0u);
  EXPECT_EQ(daemon.count("WalletSend"), 1u);
  drain_money_results(app);
  EXPECT_EQ(status(), "Transfer complete! submitted, no signature returned");
  EXPECT_FALSE(app.log_entries.back().explorer_url.has_value());
  EXPECT_FALSE(app.log_entries.back().tx_signature.has_value());
}

TEST_F(Money, TransferValidationAndSuggestionKeys) {
  open_transfer_dialog(app);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Recipient address required");
  type("b");
  EXPECT_FALSE(w().show_transfer_suggestions);  // one byte shows nothing
  type("O");                                    // case ignored
  ASSERT_TRUE(w().show_transfer_suggestions);
  press(KeyCode::Up);
  EXPECT_EQ(w().selected_suggestion, 1u);  // wraps to the last
  press(KeyCode::Escape);
  EXPECT_FALSE(w().show_transfer_suggestions);
  EXPECT_EQ(w().view, WalletView::Transfer);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Amount required");
  press(KeyCode::Tab);
  type("1.2.3x");
  EXPECT_EQ(w().transfer_amount.value(), "1.23");  // a second "." and letters are ignored
  press(KeyCode::Tab);
  type("m");
  EXPECT_EQ(w().transfer_recipient.value(), "bOm");  // m is typed in the recipient
  press(KeyCode::Escape);  // suggestions gone ("bom" matches nobody)
  EXPECT_EQ(w().view, WalletView::List);
}

// ---- Airdrop ----

TEST_F(Money, AirdropLimitsAndMainnetInAnyCase) {
  struct Case {
    std::string amount;
    std::string status;
  };
  for (const Case& c : {Case{"5.000000001", "Amount must be between 0 and 5 SOL"},
                        Case{"0", "Amount must be between 0 and 5 SOL"}, Case{"1..2", "Invalid amount"}}) {
    open_airdrop_dialog(app, true);
    app.wallet_state.text_input.reset();
    type(c.amount);
    press(KeyCode::Enter);
    EXPECT_EQ(status(), c.status) << c.amount;
    EXPECT_EQ(w().view, WalletView::Airdrop) << c.amount;
  }
  EXPECT_EQ(daemon.count("WalletAirdrop"), 0u);

  app.wallet_state.wallets[0].custom_cluster = "MainNet-Beta";
  app.wallet_state.view = WalletView::List;
  open_airdrop_dialog(app, true);
  EXPECT_EQ(status(), "Airdrop not available on mainnet");
  EXPECT_EQ(w().view, WalletView::List);
  app.wallet_state.view = WalletView::Airdrop;  // opened before the cluster changed
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Airdrop not available on mainnet");
  EXPECT_EQ(w().view, WalletView::List);
  EXPECT_EQ(daemon.count("WalletAirdrop"), 0u);

  app.wallet_state.wallets[0].custom_cluster.reset();
  daemon.replies["WalletAirdrop"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  open_airdrop_dialog(app, true);
  app.wallet_state.text_input.reset();
  type("5");
  press(KeyCode::Enter);
  ASSERT_EQ(daemon.count("WalletAirdrop"), 1u);
  EXPECT_DOUBLE_EQ(last<DaemonAction::WalletAirdrop>("WalletAirdrop").amount_sol, 5.0);
  EXPECT_EQ(status(), "Requesting 5 SOL airdrop...");
  drain_money_results(app);
  EXPECT_EQ(status(), "Airdrop complete! 5 SOL received. Sig: 5VERv8NM...diSZkQUW");
}

// The balance refresh a money job starts updates the list but leaves the job's
// own result on the status line; a refresh asked for with b still says the balance.
TEST_F(Money, TheRefreshAfterAJobKeepsItsResultOnTheStatusLine) {
  std::vector<std::function<void()>> jobs;
  app.hooks.refresh_wallets = [](App&) {};  // the list stays as set up
  app.wallet_jobs.run = [&](std::function<void()> job) { jobs.push_back(std::move(job)); };
  app.wallet_jobs.daemon = [](const DaemonAction&) -> std::expected<vorn_json::Value, std::string> {
    return json(R"({"balance_lamports":7000000000})");
  };
  const auto run_jobs = [&] {
    for (auto& job : std::exchange(jobs, {})) job();
    for (auto& r : app.wallet_jobs.results->drain()) handle_rpc_result(app, std::move(r));
  };
  daemon.replies["WalletAirdrop"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  open_airdrop_dialog(app, true);
  press(KeyCode::Enter);  // the prefilled 1.0
  drain_money_results(app);
  ASSERT_EQ(jobs.size(), 1u);
  run_jobs();
  EXPECT_EQ(status(), "Airdrop complete! 1.0 SOL received. Sig: 5VERv8NM...diSZkQUW");
  EXPECT_FALSE(w().balance_refreshing.contains(w().wallets[0].id));

  open_transfer_dialog(app);
  type("BobAddr1111111111111111111111111111111111111");
  press(KeyCode::Tab);
  press(KeyCode::Tab);
  type("0.5");
  press(KeyCode::Enter);
  app.wallet_state.wallets[0].protection_level = vorn_wallet::ProtectionLevel::Cleartext;
  press(KeyCode::Enter);
  drain_money_results(app);
  run_jobs();
  EXPECT_EQ(status(), "Transfer complete! Sig: 5VERv8NM...diSZkQUW");

  type("b");
  run_jobs();
  EXPECT_EQ(status(), "Balance: 7 SOL");
}

// ---- Seed display ----

TEST_F(Money, SeedDisplayRevealsAndAnyKeyWipes) {
  daemon.replies["WalletExportSeed"] =
      std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("decryption error: wrong password"));
  app.wallet_state.dialog_wallet_id = app.wallet_state.wallets[0].id;
  app.wallet_state.view = WalletView::EnterPassword;
  type("nope");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Wrong password");
  EXPECT_EQ(w().view, WalletView::EnterPassword);
  EXPECT_TRUE(w().password_input.empty());

  daemon.replies["WalletExportSeed"] = json(R"({"seed_phrase":"a b c","private_key":"KEY"})");
  type("right");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::ShowSeed);
  EXPECT_EQ(w().revealed_seed_phrase->view(), "a b c");
  EXPECT_EQ(last<DaemonAction::WalletExportSeed>("WalletExportSeed").password, "right");
  type("x");  // any key leaves
  EXPECT_EQ(w().view, WalletView::List);
  EXPECT_FALSE(w().revealed_seed_phrase.has_value());
  EXPECT_FALSE(w().revealed_private_key.has_value());
  EXPECT_FALSE(w().dialog_wallet_id.has_value());
}

// ---- Protection change ----

TEST_F(Money, PasswordToPasswordWithTwelveBytesAndAWrongCurrentPassword) {
  daemon.replies["UnlockWallet"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("bad"));
  app.wallet_state.view = WalletView::ChangeProtectionCurrentPassword;  // as Details opens it for a password wallet
  type("old-secret");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Invalid password");
  EXPECT_EQ(w().view, WalletView::ChangeProtectionCurrentPassword);
  daemon.replies.erase("UnlockWallet");
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionSelect);
  press(KeyCode::Down);
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::ChangeProtectionNewPassword);
  type("twelve-bytes");
  press(KeyCode::Enter);  // to the confirmation field
  type("twelve-bytes");
  daemon.replies["WalletChangeProtection"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("busy"));
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Failed to change protection: Daemon error: busy");
  daemon.replies.erase("WalletChangeProtection");
  press(KeyCode::Enter);  // the retry sends the current password again
  ASSERT_EQ(daemon.count("WalletChangeProtection"), 2u);
  const auto& change = last<DaemonAction::WalletChangeProtection>("WalletChangeProtection");
  EXPECT_EQ(change.old_password, "old-secret");
  EXPECT_EQ(change.new_password, "twelve-bytes");
  EXPECT_EQ(change.protection_level, "password");
  EXPECT_FALSE(change.key_file_path.has_value());
  EXPECT_EQ(w().view, WalletView::Details);
  EXPECT_EQ(status(), "Protection changed to Password for Main");
  EXPECT_TRUE(w().current_password.empty());
  EXPECT_TRUE(w().new_password.empty());
}

TEST_F(Money, NewPasswordRules) {
  app.wallet_state.selected_wallet = 1;  // cleartext: straight to the choice
  app.wallet_state.view = WalletView::ChangeProtectionSelect;
  press(KeyCode::Down);
  press(KeyCode::Enter);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Password must be at least 8 characters");
  type("short");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Password must be at least 8 characters");
  type("er-one");  // "shorter-one"
  press(KeyCode::Tab);
  type("different");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Passwords do not match");
  EXPECT_EQ(daemon.count("WalletChangeProtection"), 0u);
  press(KeyCode::Escape);
  EXPECT_EQ(w().view, WalletView::ChangeProtectionSelect);
  press(KeyCode::Up);
  press(KeyCode::Enter);  // cleartext applies at once
  EXPECT_EQ(last<DaemonAction::WalletChangeProtection>("WalletChangeProtection").protection_level, "cleartext");
}

// ---- Rename and delete ----

TEST_F(Money, RenameChecksNamesAndDeleteMovesTheSelection) {
  app.wallet_state.dialog_wallet_id = app.wallet_state.wallets[0].id;
  app.wallet_state.text_input = vorn_term::TextInput("Main");
  app.wallet_state.view = WalletView::Rename;
  press(KeyCode::Backspace, 4);
  type("Clear");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Wallet with this name already exists");
  type("  ");
  press(KeyCode::Backspace, 7);
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Name cannot be empty");
  type(" Savings ");
  press(KeyCode::Enter);
  EXPECT_EQ(last<DaemonAction::WalletRename>("WalletRename").new_name, "Savings");
  EXPECT_EQ(w().wallets[0].name, "Savings");
  EXPECT_EQ(w().view, WalletView::List);

  app.wallet_state.selected_wallet = 1;
  app.wallet_state.view = WalletView::DeleteConfirm;
  // The reload drops the deleted wallet.
  app.hooks.refresh_wallets = [](App& a) { a.wallet_state.wallets.pop_back(); };
  press(KeyCode::Enter);
  EXPECT_EQ(last<DaemonAction::WalletDelete>("WalletDelete").wallet_id, "22222222-2222-4222-8222-222222222222");
  EXPECT_EQ(w().selected_wallet, 0u);
  EXPECT_EQ(w().view, WalletView::List);
}

// ---- Tokens ----

TEST_F(Money, TokenTransferRefusesMoreDecimalsThanTheMintHas) {
  vorn_wallet::TokenBalance token;
  token.mint = "MintAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  token.token_account = "Acct1";
  token.amount = 5'000'000;
  token.amount_ui = "5.000000";
  token.decimals = 6;
  token.symbol = "TOK";
  open_token_transfer_dialog(app, token);
  type("Dest-1_x");  // "-" and "_" are not address characters
  EXPECT_EQ(w().transfer_recipient.value(), "Dest1x");
  press(KeyCode::Tab);
  type("1.0000001");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Invalid amount format");
  EXPECT_EQ(w().view, WalletView::TokenTransfer);
  press(KeyCode::Backspace);
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::TokenTransferConfirm);
  app.wallet_state.selected_wallet = 1;
  daemon.replies["WalletTokenSend"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  press(KeyCode::Enter, 2);
  ASSERT_EQ(daemon.count("WalletTokenSend"), 1u);
  EXPECT_EQ(last<DaemonAction::WalletTokenSend>("WalletTokenSend").amount, "1.000000");
  drain_money_results(app);
  EXPECT_EQ(status(), "Token transfer complete! Sig: 5VERv8NM...diSZkQUW");
  EXPECT_EQ(w().view, WalletView::Details);
}

TEST_F(Money, TabKeepsATypedCustomOutputMintAndAnEmptyOneGoesBackToTheList) {
  constexpr std::string_view kMint = "Mint1111111111111111111111111111111111111111";
  app.wallet_state.selected_wallet = 1;
  open_swap_dialog(app);
  auto& s = app.money.swap;
  // Where Enter on the custom row leaves the form.
  s.focus = 1;
  s.search_mode = true;
  type(kMint);
  press(KeyCode::Tab);
  EXPECT_EQ(s.focus, 2);
  EXPECT_TRUE(s.search_mode);
  EXPECT_FALSE(s.show_suggestions);
  EXPECT_EQ(s.output_text.value(), kMint);
  // The quote request takes the typed mint (and stops at the missing amount).
  press(KeyCode::Enter);
  EXPECT_EQ(s.error.value_or(""), "Amount required");
  EXPECT_EQ(s.output_text.value(), "Mint1111...");

  s.focus = 1;
  s.output_text.reset();
  press(KeyCode::Tab);
  EXPECT_EQ(s.focus, 2);
  EXPECT_FALSE(s.search_mode);
}

TEST_F(Money, ClosingThreeEmptyAccountsStartsThreeJobs) {
  app.wallet_state.selected_wallet = 1;
  app.wallet_state.empty_token_accounts = {"A1", "A2", "A3"};
  app.wallet_state.view = WalletView::CloseEmptyTokens;
  daemon.replies["WalletCloseTokenAccount"] = json(R"({"signature":")" + std::string(kSig) + R"("})");
  press(KeyCode::Enter);
  EXPECT_EQ(daemon.count("WalletCloseTokenAccount"), 3u);
  EXPECT_EQ(status(), "Closing 3 empty token accounts...");
  EXPECT_EQ(w().view, WalletView::Details);
  EXPECT_TRUE(w().empty_token_accounts.empty());
  drain_money_results(app);
  EXPECT_EQ(status(), "Token account closed! Rent recovered. Sig: 5VERv8NM...diSZkQUW");
}

TEST_F(Money, CloseTokensPasswordTellsAWrongPassword) {
  app.wallet_state.empty_token_accounts = {"A1"};
  app.wallet_state.view = WalletView::CloseEmptyTokens;
  press(KeyCode::Enter);
  ASSERT_EQ(w().view, WalletView::CloseTokensPassword);
  daemon.replies["UnlockWallet"] =
      std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("decryption error: wrong password"));
  type("bad");
  press(KeyCode::Enter);
  EXPECT_EQ(status(), "Incorrect password");
  EXPECT_EQ(w().view, WalletView::CloseTokensPassword);
  EXPECT_TRUE(w().password_input.empty());
  EXPECT_EQ(daemon.count("WalletCloseTokenAccount"), 0u);
}

}  // namespace
