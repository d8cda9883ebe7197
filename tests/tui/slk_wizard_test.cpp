// The key creation wizard driven key by key against a recording fake daemon:
// the exact SlkCreate it sends, the builders, the unlock sequence, the refusals,
// and every step's screen as a golden render.
#include <gtest/gtest.h>

#include <fstream>

#include "port_settle.hpp"
#include "../support/private_key_file.hpp"
#include "../support/temp_dir.hpp"
#include "fake_daemon.hpp"
#include "golden.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/keys/slk_create_request.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui_test_helpers.hpp"

namespace slk_wizard_test {

using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;
using vorn_test::ch;
using vorn_test::code;
using vorn_test::json;

namespace {

using vorn_test::uuid;

// The three wallet ids are fixed so the expected SlkCreate JSON below can embed them verbatim in
// wallet_ids; change one and those strings must change with it.
constexpr std::string_view kMain = "aaaaaaaa-1111-4222-8333-444444444444";
constexpr std::string_view kCold = "bbbbbbbb-1111-4222-8333-444444444444";
constexpr std::string_view kVault = "cccccccc-1111-4222-8333-444444444444";
// A mint-shaped string used as the one SPL token throughout; the byte-exact JSON repeats it in
// allowed_tokens and token_constraints, and the token-list replies give it the symbol USDC.
constexpr std::string_view kUsdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

// Every wallet shares one public address and a balance of 1'500'000'000 lamports. Only name, id
// and protection level differ. The level picks the unlock path: Password asks at the Password
// step, Cleartext unlocks with an empty password, and KeyFile reads the wallet's key file.
vorn_wallet::Wallet wallet(std::string name, std::string_view id, vorn_wallet::ProtectionLevel level) {
  vorn_wallet::Wallet w;
  w.id = uuid(id);
  w.name = std::move(name);
  w.public_address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  w.balance = 1'500'000'000;
  w.protection_level = level;
  return w;
}

// Each test starts on the wizard's Name step in the focused Keys tab, with Main (password) and
// Cold (cleartext) as wallets and Bob and Eve as contacts. The fake daemon answers from `replies`
// and records every action in `sent`, in order.
struct Wizard : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  // Built on daemon.port(), so replies are queued and handled only by pump, settle or drain, not
  // inside the key press that asked for them.
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");
  // What the fake clipboard hands back; paste() sets it before pressing the paste key.
  std::string clipboard_text;

  void SetUp() override {
    daemon.confirm({"UnlockWallet"});
    // Empty token lists keep the picker at SOL alone unless a test sets its own reply.
    daemon.replies["WalletTokenList"] = json("[]");
    daemon.replies["SlkList"] = json("[]");
    // Creation succeeds with this reply unless a test replaces it, as
    // FailedCreationReturnsToReviewWithEverythingKept does with a daemon error.
    daemon.replies["SlkCreate"] = json(R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","name":"ci",)"
                                       R"("token":"slk_TOKEN","valid_until":"2099-01-01T00:00:00Z"})");
    app.current_tab = Tab::Keys;
    // With content focused, keys reach the tab and not the sidebar.
    app.content_focused = true;
    app.shared.wallets = {wallet("Main", kMain, vorn_wallet::ProtectionLevel::Password),
                                     wallet("Cold", kCold, vorn_wallet::ProtectionLevel::Cleartext)};
    vorn_db::AddressBookRow bob;
    bob.id = 7;
    bob.name = "Bob";
    bob.address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
    vorn_db::AddressBookRow eve;
    eve.id = 8;
    eve.name = "Eve";
    eve.address = "ShortAddr123";
    app.shared.contacts = {bob, eve};
    app.clipboard = Clipboard{nullptr, [this]() -> std::expected<std::string, std::string> { return clipboard_text; }};
    // 'n' on the key list opens the creation wizard, so every test begins at its Name step.
    press(ch(U'n'));
  }
  void press(KeyEvent k) { app.handle_key_event(k); }
  void type(std::string_view text) {
    for (char c : text) press(ch(static_cast<unsigned char>(c)));
  }
  void enter() { press(code(KeyCode::Enter)); }
  // The Enter that hands the key over, then the UI loop's passes that bring
  // back the unlocks and the creation it asked the daemon for.
  void hand_over() {
    // pump runs UI passes until the queued unlock and creation replies are handled, so checks
    // after hand_over see their outcome.
    enter();
    vorn_test::pump(app);
  }
  void paste(std::string text) {
    clipboard_text = std::move(text);
    // The 'v' key with the flag set is read as paste; the clipboard reader then returns
    // clipboard_text.
    press(KeyEvent::character(U'v', true));
  }
  KeysTab& s() { return app.keys_tab; }

  // Name "ci", wallet Main, Transfer on: stops on the token-scope step.
  void to_token_scope(std::string_view name = "ci") {
    // Enter leaves Name; Down and Space pick Main, the row below the all-wallets row; Enter; two
    // Downs and Space turn Transfer on; Enter reaches TokenScope. An ASSERT here only returns from
    // the helper, so callers carry on after a failure.
    type(name);
    enter();
    press(code(KeyCode::Down));
    press(ch(U' '));
    enter();
    press(code(KeyCode::Down));
    press(code(KeyCode::Down));
    press(ch(U' '));
    enter();
    ASSERT_EQ(s().wizard.create_step, SlkCreateStep::TokenScope);
  }
  // Name, wallet Main (password-protected), Balance and Receive only: stops on the password step.
  void to_password_step(std::string_view name) {
    type(name);
    // Enter, Down and Space pick Main, Enter leaves scope. With only Balance and Receive the
    // permissions Enter goes to Duration, then Enter to Review and Enter to Password, since Main
    // is password-protected.
    for (KeyEvent k : {code(KeyCode::Enter), code(KeyCode::Down), ch(U' '), code(KeyCode::Enter),
                       code(KeyCode::Enter), code(KeyCode::Enter), code(KeyCode::Enter)}) {
      press(k);
    }
    ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Password);
  }
  // From the token list: the picker row `row` (0 is SOL) with the two budgets.
  void add_token(std::size_t row, std::string_view per_tx, std::string_view total) {
    // 'a' opens the picker; `row` Downs move from SOL at row 0, Enter opens the budget, Tab moves
    // from the per-transaction field to the total, Enter stores the entry.
    press(ch(U'a'));
    ASSERT_EQ(s().wizard.token_scope_focus, TokenScopeFocus::Picker);
    for (std::size_t i = 0; i < row; ++i) press(code(KeyCode::Down));
    enter();
    ASSERT_EQ(s().wizard.token_scope_focus, TokenScopeFocus::Budget);
    type(per_tx);
    press(code(KeyCode::Tab));
    type(total);
    enter();
    ASSERT_EQ(s().wizard.token_scope_focus, TokenScopeFocus::List);
  }
  void add_custom_token(std::string_view text, std::string_view per_tx) {
    press(ch(U'a'));
    press(code(KeyCode::End));  // nothing: the picker moves by Up/Down/Tab only
    // One Down per picker item moves past the last item onto the custom-token row, however many
    // tokens have loaded.
    for (std::size_t i = 0; i < s().wizard.token_picker_items.size(); ++i) press(code(KeyCode::Down));
    enter();
    ASSERT_TRUE(s().wizard.custom_token_active);
    type(text);
    enter();
    // A refused custom token leaves focus on the picker, so the helper stops instead of typing the
    // budget into the wrong field.
    if (s().wizard.token_scope_focus != TokenScopeFocus::Budget) return;
    type(per_tx);
    // Only the per-transaction budget is given; the total stays empty, so the sent constraint
    // carries max_amount_per_tx alone.
    enter();
  }
  void set_duration(std::string_view digits) {
    // Eight Backspaces empty the field while it holds eight characters or fewer, such as the
    // default that sends 14400.
    for (int i = 0; i < 8; ++i) press(code(KeyCode::Backspace));
    type(digits);
  }
  // First SlkCreate in send order, or nullptr when none went out; tests use it to read single
  // fields.
  const Action::SlkCreate* sent_create() const {
    for (const auto& a : daemon.sent) {
      if (auto* c = std::get_if<Action::SlkCreate>(&a.kind)) return c;
    }
    return nullptr;
  }
  // Serialises the first SlkCreate as the wire message, so tests compare field order and null
  // versus value byte for byte; an empty result makes the comparison fail with a readable diff.
  std::string sent_create_json() const {
    for (const auto& a : daemon.sent) {
      if (std::holds_alternative<Action::SlkCreate>(a.kind)) return zere_zover::to_json(a);
    }
    return {};
  }
  // Used both ways: to find an expected log line and to prove a typed password never reached the
  // log.
  bool log_mentions(std::string_view text) const {
    for (const auto& e : app.activity_log.entries) {
      if (e.message.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Vault, a key-file wallet whose file holds `contents`, as the one wallet of a
  // key at its review step; the Enter that hands the key over is the test's.
  std::optional<vorn_test::TempDir> key_dir;
  void to_review_with_key_file_vault(std::string_view name, std::string_view contents) {
    key_dir.emplace("vorn-wizard-key");
    const auto key_file = key_dir->path() / "vault.key";
    vorn_test::write_key_file(key_file, contents);
    // Vault is appended as the third wallet; to_token_scope still picks Main by position, and the
    // last line replaces the selection with Vault alone.
    auto vault = wallet("Vault", kVault, vorn_wallet::ProtectionLevel::KeyFile);
    vault.key_file_path = key_file.string();
    app.shared.wallets.push_back(vault);
    to_token_scope(name);
    add_custom_token(kUsdc, "5");
    // The three Enters go TokenScope to Limits, Limits to Duration, Duration to Review.
    enter();
    enter();
    enter();
    s().wizard.create_wallet_ids = {vorn_test::uuid(kVault)};
  }
  // 120 columns for searching text; render uses 100x40 because the golden files are at that size.
  std::string render_text() {
    vorn_term::Buffer buf(vorn_term::Rect{0, 0, 120, 40});
    vorn_term::Frame frame(buf);
    app.keys_tab.draw(frame, buf.area(), app.scene());
    return vorn_test::buffer_text(buf);
  }
  void render(const std::string& name) {
    vorn_term::Buffer buf(vorn_term::Rect{0, 0, 100, 40});
    vorn_term::Frame frame(buf);
    app.keys_tab.draw(frame, buf.area(), app.scene());
    vorn_test::expect_golden(buf, name);
  }
};

TEST_F(Wizard, PasswordWalletKeyIsSentByteExact) {
  to_token_scope();
  add_token(0, "0.1", "0.25");
  // Enter on the token list moves on to Limits.
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Limits);
  enter();
  set_duration("120");
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Password);
  // Nothing is unlocked before a password has been given.
  EXPECT_EQ(daemon.count("UnlockWallet"), 0u);

  // A refused unlock keeps the Password step and wipes the field; the log names the wallet and
  // never the typed text.
  daemon.replies["UnlockWallet"] = vorn_test::refused_password("Invalid password");
  type("wrong");
  hand_over();
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Password);
  EXPECT_TRUE(s().wizard.create_password.value().empty());
  EXPECT_TRUE(log_mentions("Incorrect password for wallet 'Main'"));
  EXPECT_FALSE(log_mentions("wrong"));

  daemon.replies.erase("UnlockWallet");
  type("right");
  hand_over();
  // After the accepted password the last three actions are UnlockWallet, SlkCreate and the SlkList
  // reload, so the unlock sits three from the end; a change in that order breaks this index.
  const auto& unlock = std::get<Action::UnlockWallet>(daemon.sent[daemon.sent.size() - 3].kind);
  EXPECT_EQ(unlock.wallet_id, kMain);
  EXPECT_EQ(unlock.password, "right");
  // With only SOL budgeted, its amounts go to the top-level max_amount_per_tx and total_amount,
  // allowed_tokens and token_constraints stay empty, and can_send_tokens is false while Transfer
  // gives can_send.
  EXPECT_EQ(sent_create_json(),
            R"({"type":"SlkCreate","params":{"name":"ci","wallet_ids":["aaaaaaaa-1111-4222-8333-444444444444"],)"
            R"("all_wallets":false,"duration_secs":120,"can_balance":true,"can_receive":true,"can_send":true,)"
            R"("can_send_tokens":false,"can_swap":false,"can_sign":false,"max_amount_per_tx":"0.1",)"
            R"("total_amount":"0.25","whitelist":[],"allowed_tokens":[],"denied_tokens":[],"token_constraints":{},)"
            R"("max_slippage_bps":null,"fallback_to_approval":false,"all_addresses":false}})");
  // Success returns to the list, logs the name and reloads the keys.
  EXPECT_EQ(s().view, SlkView::List);
  EXPECT_TRUE(log_mentions("Created SLK 'ci'"));
  EXPECT_EQ(zere_zover::name(daemon.sent.back()), "SlkList");
}

// With one SPL mint and no SOL entry, Transfer becomes can_send_tokens only; the mint goes to
// allowed_tokens, its budget to token_constraints, and top-level amounts are null.
TEST_F(Wizard, OneSplMintGrantsTokensOnlyAndCarriesItsBudget) {
  to_token_scope("tok");
  add_custom_token(kUsdc, "5");
  ASSERT_EQ(s().wizard.create_token_budgets.size(), 1u);
  enter();
  // Tab moves from the whitelist field to slippage.
  press(code(KeyCode::Tab));
  type("0");  // slippage 0 asks for no maximum
  // Enter goes Limits to Duration, the next Duration to Review; hand_over then sends from Review.
  enter();
  enter();
  // Only the cleartext wallet: no password step.
  s().wizard.create_wallet_ids = {uuid(kCold)};
  hand_over();
  const Action::UnlockWallet* unlock = nullptr;
  // Keeps the first unlock: the `unlock == nullptr` test stops later ones from replacing it.
  for (const auto& a : daemon.sent) {
    if (auto* u = std::get_if<Action::UnlockWallet>(&a.kind); u != nullptr && unlock == nullptr) unlock = u;
  }
  ASSERT_NE(unlock, nullptr);
  // A cleartext wallet is unlocked with an empty password, not skipped.
  EXPECT_EQ(unlock->password, "");
  EXPECT_EQ(sent_create_json(),
            R"({"type":"SlkCreate","params":{"name":"tok","wallet_ids":["bbbbbbbb-1111-4222-8333-444444444444"],)"
            R"("all_wallets":false,"duration_secs":14400,"can_balance":true,"can_receive":true,"can_send":false,)"
            R"("can_send_tokens":true,"can_swap":false,"can_sign":false,"max_amount_per_tx":null,"total_amount":null,)"
            R"("whitelist":[],"allowed_tokens":["EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v"],"denied_tokens":[],)"
            R"("token_constraints":{"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v":{"max_amount_per_tx":"5",)"
            R"("recipient_whitelist":[]}},"max_slippage_bps":null,"fallback_to_approval":false,"all_addresses":false}})");
}

TEST_F(Wizard, KeyFileWalletIsUnlockedWithTheFileReadAsTheWalletsTabReadsIt) {
  // Bytes that are not UTF-8: the Wallets tab made the wallet's password from
  // this file with U+FFFD in their place, so the wizard must read it the same way.
  to_review_with_key_file_vault("kf", "key-\xff-material-0123");
  enter();
  // The key file is read off the UI task; the unlock and the key follow on a later pass.
  ASSERT_TRUE(vorn_test::settle(app, [&] { return sent_create() != nullptr; }));
  const Action::UnlockWallet* unlock = nullptr;
  // Keeps the last unlock, which is the one sent for this key.
  for (const auto& a : daemon.sent) {
    if (auto* u = std::get_if<Action::UnlockWallet>(&a.kind)) unlock = u;
  }
  ASSERT_NE(unlock, nullptr);
  EXPECT_EQ(unlock->wallet_id, kVault);
  // The 0xFF byte became EF BF BD, the UTF-8 form of U+FFFD, the same password the Wallets tab
  // derived.
  EXPECT_EQ(unlock->password, "key-\xEF\xBF\xBD-material-0123");
  EXPECT_TRUE(log_mentions("Wallet 'Vault' auto-unlocked via keyfile"));
  EXPECT_NE(sent_create(), nullptr);
}

TEST_F(Wizard, ASecondEnterWhileTheKeyIsOnItsWayMakesNoSecondKey) {
  to_review_with_key_file_vault("kf2", "key-material-0123456");
  enter();
  // The second Enter lands while the first hand-over is still reading the key file.
  enter();  // again, with the key file still being read
  ASSERT_TRUE(vorn_test::settle(app, [&] { return sent_create() != nullptr; }));
  // Whatever else was under way has come back by now.
  vorn_test::settle(app, [] { return false; }, std::chrono::milliseconds(200));
  // Exactly one unlock and one creation: the second Enter started nothing.
  EXPECT_EQ(daemon.count("UnlockWallet"), 1u);
  EXPECT_EQ(daemon.count("SlkCreate"), 1u);
}

TEST_F(Wizard, TokenListsLoadedByTheWalletsJobsReachTheOpenPicker) {
  daemon.replies["WalletTokenList"] = json(
      R"([{"mint":"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v","token_account":"Acc1","amount":2500000,)"
      R"("balance":"2.5","decimals":6,"symbol":"USDC","name":"USD Coin"}])");
  to_token_scope("tl");
  press(ch(U'a'));
  ASSERT_EQ(s().wizard.token_scope_focus, TokenScopeFocus::Picker);
  // Opening the picker asks for Main's tokens once, through a Wallets job, and counts it as
  // pending.
  ASSERT_EQ(daemon.count("WalletTokenList"), 1u) << "Main's token list is loaded by a Wallets job";
  EXPECT_EQ(s().wizard.picker_pending_loads, 1u);
  ASSERT_EQ(s().wizard.token_picker_items.size(), 1u);  // SOL only so far
  // drain handles the queued token-list reply; the picker then appends USDC after SOL and clears
  // the pending count.
  app.port->drain(app);
  EXPECT_EQ(s().wizard.picker_pending_loads, 0u);
  ASSERT_EQ(s().wizard.token_picker_items.size(), 2u);
  EXPECT_EQ(s().wizard.token_picker_items[1].mint, kUsdc);
  EXPECT_EQ(s().wizard.token_picker_items[1].symbol, "USDC");
}

TEST_F(Wizard, OnlyTheseWithoutATokenCannotBeConfirmed) {
  to_token_scope();
  // Only-these mode with no token is refused at TokenScope with a message.
  enter();
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::TokenScope);
  ASSERT_TRUE(s().wizard.create_message);
  EXPECT_NE(s().wizard.create_message->find("at least one token"), std::string::npos);
  // All tokens needs none.
  press(code(KeyCode::Left));
  EXPECT_EQ(s().wizard.token_scope_mode, TokenScopeMode::AllTokens);
  enter();
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Limits);
  EXPECT_FALSE(s().wizard.create_message);
}

// Builders read wizard state directly, without key presses.
TEST_F(Wizard, BuildersFollowTheModeAndTheConfiguredTokens) {
  s().wizard.perm_transfer = true;
  // Transfer with no budgets grants both SOL and token sends.
  EXPECT_TRUE(s().wizard_permissions().can_send);
  EXPECT_TRUE(s().wizard_permissions().can_send_tokens);
  // Entries read mint, per-transaction budget, total, symbol and native flag; the native entry
  // feeds the top-level limits, the SPL one the token lists.
  s().wizard.create_token_budgets = {{"native", "1", "", "SOL", true}, {std::string(kUsdc), "", "", "USDC", false}};
  auto p = s().wizard_permissions();
  EXPECT_TRUE(p.can_send && p.can_send_tokens);
  EXPECT_EQ(p.allowed_tokens, std::vector<std::string>{std::string(kUsdc)});
  // AllExcept moves the configured mints from allowed to denied; AllTokens lists neither.
  s().wizard.token_scope_mode = TokenScopeMode::AllExcept;
  p = s().wizard_permissions();
  EXPECT_TRUE(p.allowed_tokens.empty());
  EXPECT_EQ(p.denied_tokens, std::vector<std::string>{std::string(kUsdc)});
  s().wizard.token_scope_mode = TokenScopeMode::AllTokens;
  EXPECT_TRUE(s().wizard_permissions().denied_tokens.empty());
  // Every SPL entry is carried, also without limits; the native one never.
  const auto inputs = s().wizard_token_constraints();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_FALSE(inputs.at(std::string(kUsdc)).max_amount_per_tx);
  const auto c = s().wizard_constraints();
  EXPECT_EQ(c.max_amount_per_tx, "1");
  EXPECT_FALSE(c.total_amount);
  // A token constraint starts with amount_used "0".
  EXPECT_EQ(c.token_constraints.at(std::string(kUsdc)).amount_used, "0");

  // Entries are trimmed and empty ones dropped, so trailing and doubled commas vanish.
  EXPECT_EQ(split_whitelist("a, ,b,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(split_whitelist("").empty());
  // 0, values above 65535, empty text and trailing letters all read as no limit; a leading '+' is
  // accepted.
  const std::pair<std::string_view, std::optional<std::uint16_t>> slippage[] = {
      {"0", std::nullopt}, {"70000", std::nullopt}, {"50", 50}, {"+65535", 65535}, {"", std::nullopt}, {"5x", std::nullopt}};
  for (auto [text, v] : slippage) EXPECT_EQ(read_slippage_bps(text), v) << text;
  // Unreadable or overflowing text falls back to the default hour, 3600; 0 and negatives read as
  // typed and are refused later, at the Duration step.
  const std::pair<std::string_view, std::int64_t> durations[] = {
      {"", 3600}, {"-", 3600}, {"12a", 3600}, {"0", 0}, {"-60", -60}, {"+90", 90}, {"99999999999999999999", 3600}};
  for (auto [text, v] : durations) EXPECT_EQ(read_duration_secs(text), v) << text;
}

TEST_F(Wizard, WhitelistAndSlippageReachTheRequest) {
  type("w");
  press(code(KeyCode::Tab));
  press(code(KeyCode::Tab));
  press(code(KeyCode::Tab));  // Full
  enter();
  // The Full preset turns on sign, swap and transfer together.
  EXPECT_TRUE(s().wizard.perm_sign && s().wizard.perm_swap && s().wizard.perm_transfer);
  press(code(KeyCode::Down));
  press(code(KeyCode::Down));
  press(ch(U' '));  // Cold, the cleartext wallet
  enter();
  // Enter from permissions goes to TokenScope, since Transfer is on.
  enter();
  press(code(KeyCode::Left));  // All tokens
  enter();
  // What the key would not carry as typed is refused at this step, with the reason.
  const std::string a = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  const std::string b = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
  // The first entry that is not an address is refused by name.
  type("abc,, def");
  enter();
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Limits);
  EXPECT_EQ(s().wizard.create_message, "Not a Solana address: abc");
  // Nine Backspaces erase exactly the nine characters of "abc,, def".
  for (int i = 0; i < 9; ++i) press(code(KeyCode::Backspace));
  type(a + ", ," + b + ",");
  // Down moves from the whitelist to the slippage field.
  press(code(KeyCode::Down));
  // The accepted value is last, because accepting it leaves Limits and the loop would then type
  // into Duration.
  const std::pair<std::string_view, bool> slippages[] = {{"0", false}, {"7x0000", false}, {"10001", false}, {"300", true}};
  for (auto [typed, accepted] : slippages) {
    while (!s().wizard.create_max_slippage.value().empty()) press(code(KeyCode::Backspace));
    type(typed);  // a letter is not taken: "7x0000" is 70000
    enter();
    EXPECT_EQ(s().wizard.create_step, accepted ? SlkCreateStep::Duration : SlkCreateStep::Limits) << typed;
    if (!accepted) {
      EXPECT_EQ(s().wizard.create_message, "Max slippage must be 1 to 10000 BPS (leave it empty for no limit)")
          << typed;
    }
  }
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  // The review shows exactly what the key will store.
  const std::string review = render_text();
  EXPECT_NE(review.find("Whitelist:     " + a + ","), std::string::npos) << review;
  // 300 BPS shows as 3.00%, BPS divided by 100.
  EXPECT_NE(review.find("Max slippage:  300 BPS (3.00%)"), std::string::npos) << review;
  // Cold is cleartext, so no password step: the Enter sends at once.
  hand_over();
  const auto* c = sent_create();
  ASSERT_NE(c, nullptr);
  // The stored whitelist drops the empty entries and trailing comma typed earlier.
  EXPECT_EQ(c->whitelist, (std::vector<std::string>{a, b}));
  EXPECT_EQ(c->max_slippage_bps, 300u);
  EXPECT_TRUE(c->can_sign && c->can_swap && c->can_send && c->can_send_tokens);
}

TEST_F(Wizard, DurationOutsideTheDaemonsRangeKeepsTheStep) {
  type("d");
  enter();
  // Space on the first row selects every wallet, so both ids are chosen.
  press(ch(U' '));  // ALL wallets
  enter();
  ASSERT_EQ(s().wizard.create_wallet_ids.size(), 2u);
  // No Transfer: permissions go straight to Duration.
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Duration);
  set_duration("");
  enter();
  // An empty duration writes the default hour back into the field and advances.
  EXPECT_EQ(s().wizard.create_duration.value(), "3600");
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  // Escape walks back from Review to Duration for the refused values.
  press(code(KeyCode::Escape));
  // Each of these is refused with a message and keeps the Duration step; they are pasted, not
  // typed.
  for (std::string text : {"0", "-60", "99999999999999999999", "3162240001"}) {
    set_duration("");
    paste(text);
    enter();
    EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Duration) << text;
    ASSERT_TRUE(s().wizard.create_message) << text;
  }
  set_duration("");
  paste("12a");  // does not read: the default hour
  enter();
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  // The field keeps "12a" as pasted; only reading it gives the default hour.
  EXPECT_EQ(read_duration_secs(s().wizard.create_duration.value()), 3600);
}

TEST_F(Wizard, AddressBookIsAllOrNothing) {
  type("ab");
  enter();
  // Space selects all wallets; the contact rows follow on the same scope step.
  press(ch(U' '));
  for (int i = 0; i < 4; ++i) press(code(KeyCode::Down));  // All contacts
  press(ch(U' '));
  EXPECT_TRUE(s().wizard.create_all_contacts);
  press(code(KeyCode::Down));  // Bob
  press(ch(U' '));
  // A single contact is refused while all contacts is on: no id is added and a message explains
  // it.
  EXPECT_TRUE(s().wizard.create_contact_ids.empty());
  EXPECT_TRUE(s().wizard.create_all_contacts);
  ASSERT_TRUE(s().wizard.create_message);
  EXPECT_NE(s().wizard.create_message->find("Single contacts"), std::string::npos);
  // Enters go scope to permissions, permissions to Duration, Duration to Review.
  enter();
  enter();
  enter();
  hand_over();  // Cold unlocks by itself; Main asks for its password
  type("pw");
  hand_over();
  const auto* c = sent_create();
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->all_addresses);
  EXPECT_TRUE(c->all_wallets);
}

TEST_F(Wizard, CustomTokensMustBeKnownOrMintShaped) {
  to_token_scope();
  // Unknown text that is not mint-shaped is refused; focus returns to the picker and the message
  // repeats the text.
  add_custom_token("notatoken", "1");
  EXPECT_EQ(s().wizard.token_scope_focus, TokenScopeFocus::Picker);
  ASSERT_TRUE(s().wizard.create_message);
  EXPECT_NE(s().wizard.create_message->find("notatoken"), std::string::npos);
  // Escape leaves the picker, back on the token list.
  press(code(KeyCode::Escape));
  // Symbols match whatever the case, so "sOl" becomes the native SOL entry.
  add_custom_token("sOl", "2");
  ASSERT_EQ(s().wizard.create_token_budgets.size(), 1u);
  EXPECT_TRUE(s().wizard.create_token_budgets[0].is_native);
  // The same mint again keeps one entry, in place, with the second budget.
  add_token(0, "3", "");
  ASSERT_EQ(s().wizard.create_token_budgets.size(), 1u);
  EXPECT_EQ(s().wizard.create_token_budgets[0].max_per_tx, "3");
  // A second point cannot be typed, but a pasted one is taken as it is.
  press(ch(U'a'));
  // Enter on SOL, row 0, opens its budget.
  enter();
  type("1.2.3");
  // The typed second point is dropped, so "1.2.3" keeps one point and gives "1.23".
  EXPECT_EQ(s().wizard.budget_max_per_tx_input.value(), "1.23");
  paste("4.5.6");
  EXPECT_EQ(s().wizard.budget_max_per_tx_input.value(), "1.234.5.6");
  // The two Escapes leave budget and picker without storing, so the entry still holds "3".
  press(code(KeyCode::Escape));
  press(code(KeyCode::Escape));
  press(code(KeyCode::Down));
  // 'd' removes the entry under the cursor; with the list empty the cursor rests at 0.
  press(ch(U'd'));
  EXPECT_TRUE(s().wizard.create_token_budgets.empty());
  EXPECT_EQ(s().wizard.token_scope_cursor, 0u);
}

TEST_F(Wizard, FailedCreationReturnsToReviewWithEverythingKept) {
  type("keep");
  enter();
  press(code(KeyCode::Down));
  // Two Downs and Space pick Cold, so creation needs no password.
  press(code(KeyCode::Down));
  press(ch(U' '));
  enter();
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Duration);
  enter();
  // The daemon refuses the creation; the log line is the wizard's prefix before the error's own
  // text.
  daemon.replies["SlkCreate"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("disk full"));
  hand_over();
  EXPECT_EQ(s().view, SlkView::Create);
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  EXPECT_EQ(s().wizard.create_name.value(), "keep");
  EXPECT_TRUE(log_mentions("Failed to create SLK: Daemon error: disk full"));
}

TEST_F(Wizard, EscWalksBackAndLeavingWipesThePassword) {
  type("x");
  enter();
  press(code(KeyCode::Down));
  press(ch(U' '));
  enter();
  // Escape from Duration still returns to Limits.
  enter();  // only Balance and Receive: straight to Duration
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Duration);
  press(code(KeyCode::Escape));
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Limits);
  // Limits to Duration, Duration to Review, Review to Password.
  press(code(KeyCode::Enter));
  enter();
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Password);
  type("secret");
  // Another tab through the palette: the typed password is gone.
  app.current_tab = Tab::Dashboard;
  // Changing current_tab alone wipes nothing; a key event lets the app notice the switch.
  press(code(KeyCode::Null));
  EXPECT_TRUE(s().wizard.create_password.value().empty());
  app.current_tab = Tab::Keys;
  type("again");
  // Escape from Password returns to Review, wiping the password and the wallets still awaiting
  // one.
  press(code(KeyCode::Escape));
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  EXPECT_TRUE(s().wizard.create_password.value().empty());
  EXPECT_TRUE(s().wizard.password_wallet_ids.empty());
}

TEST_F(Wizard, ThePaletteClosingOrRestartingTheWizardWipesThePassword) {
  to_password_step("p");
  type("secret");
  // show_list alone also wipes the typed password.
  s().show_list();  // "revoke" from the palette, the Keys tab still shown
  EXPECT_EQ(s().view, SlkView::List);
  EXPECT_TRUE(s().wizard.create_password.value().empty());
  // Opening the wizard again restarts at Name with nothing typed.
  s().open_wizard();  // "create" from the palette
  EXPECT_EQ(s().wizard.create_step, SlkCreateStep::Name);
  EXPECT_TRUE(s().wizard.create_password.value().empty());
}

TEST_F(Wizard, ATokenListToldThroughTheShellReachesTheOpenPicker) {
  // The daemon never delivers the list, so the load stays pending until the shell reports it.
  daemon.replies["WalletTokenList"] = std::unexpected(ziza_dodezi::DaemonClientError::daemon_error("not yet"));
  to_token_scope("sh");
  press(ch(U'a'));
  ASSERT_EQ(s().wizard.picker_pending_loads, 1u);
  vorn_wallet::TokenBalance usdc;
  usdc.mint = std::string(kUsdc);
  usdc.symbol = "USDC";
  usdc.decimals = 6;
  usdc.amount = 1'000'000;
  app.shared.token_lists[uuid(kMain)] = {usdc};
  // tokens_loaded rebuilds the open picker from shared.token_lists; 1'000'000 at 6 decimals shows
  // as "1.000000".
  AppShell(app).tokens_loaded(uuid(kMain));
  EXPECT_EQ(s().wizard.picker_pending_loads, 0u);
  ASSERT_EQ(s().wizard.token_picker_items.size(), 2u);
  EXPECT_EQ(s().wizard.token_picker_items[1].symbol, "USDC");
  EXPECT_EQ(s().wizard.token_picker_items[1].balance, "1.000000");
}

TEST_F(Wizard, GoldenEveryStepAt100x40) {
  // Golden files are rendered with hide_balance on; change it and every file must be redrawn.
  app.config.settings.hide_balance = true;
  render("wizard_1_name");
  type("ci");
  // Tab on the Name step cycles the permission preset.
  press(code(KeyCode::Tab));
  render("wizard_1_name_preset");
  press(code(KeyCode::Tab));
  enter();
  press(code(KeyCode::Down));
  press(ch(U' '));
  render("wizard_2_scope");
  enter();
  press(code(KeyCode::Down));
  press(code(KeyCode::Down));
  press(ch(U' '));
  press(code(KeyCode::Down));
  press(code(KeyCode::Down));
  press(ch(U' '));
  render("wizard_3_permissions");
  enter();
  render("wizard_4_token_scope_empty");
  press(ch(U'a'));
  render("wizard_4_token_picker");
  // One Down passes SOL, the only item, onto the custom row.
  press(code(KeyCode::Down));
  enter();
  type("USDC");
  render("wizard_4_token_picker_custom");
  enter();
  type("5");
  render("wizard_4_token_budget");
  // Enter stores the budget and returns to the list.
  enter();
  render("wizard_4_token_scope_fee_notice");
  // Enter leaves TokenScope for Limits, where the whitelist is typed and Down reaches slippage.
  enter();
  type("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  press(code(KeyCode::Down));
  type("50");
  render("wizard_5_limits");
  enter();
  render("wizard_6_duration");
  enter();
  render("wizard_7_review");
  // Main is password-protected, so Review leads to the Password step.
  enter();
  type("pw");
  render("wizard_8_password");
}

TEST_F(Wizard, GoldenReviewWarnings) {
  type("all");
  press(code(KeyCode::Tab));
  press(code(KeyCode::Tab));
  press(code(KeyCode::Tab));
  enter();
  // Full preset, every wallet, all tokens and no limits: the review shows its warnings.
  press(ch(U' '));
  enter();
  enter();
  press(code(KeyCode::Left));
  enter();
  enter();
  enter();
  ASSERT_EQ(s().wizard.create_step, SlkCreateStep::Review);
  render("wizard_7_review_warnings");
}

}  // namespace

}  // namespace slk_wizard_test
