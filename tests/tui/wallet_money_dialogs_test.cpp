// Golden renders of the unlock, secret, protection, rename, delete, transfer,
// airdrop, token-account and swap dialogs at 100x30 and 40x10; nothing is drawn
// outside the popup, whatever its size.
#include <gtest/gtest.h>

#include "fake_daemon.hpp"
#include "golden.hpp"
#include "swap_review_fixture.hpp"
#include "term/frame.hpp"
#include "tui/app.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui_test_helpers.hpp"

namespace wallet_money_dialogs_test {

using namespace vorn::tui;
using vorn_term::Buffer;
using vorn_term::Rect;

namespace {

using vorn_test::uuid;

// A fake daemon and an app whose every dialog record and input is filled for one wallet, Main, so
// whichever view a test sets draws its full content; draw renders only the wallet overlay onto a
// blank buffer of the size asked for.
struct Dialogs : ::testing::Test {
  vorn_test::FakeDaemon daemon;
  App app = App::create(vorn_config::Config{}, daemon.port(), "/nonexistent/vorn.sock");

  void SetUp() override {
    // One fixed theme, since the goldens and the status colour test compare exact cell colours
    // against it.
    app.theme = Theme::build(vorn_config::ThemeFlavor::Mocha, false);
    vorn_wallet::Wallet w;
    w.id = uuid("11111111-1111-4111-8111-111111111111");
    w.name = "Main";
    w.public_address = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
    // 1.5 SOL, the same balance the delete question's holdings carry.
    w.balance = 1'500'000'000;
    app.shared.wallets = {w};
    auto& s = app.wallets_tab.state;
    // Every dialog was opened for Main, and holds it as its opening does.
    for (auto* record : {&s.details.wallet, &s.transfer.wallet, &s.secrets.wallet, &s.rename.wallet, &s.deleting,
                         &app.wallets_tab.money.swap.wallet}) {
      *record = w.id;
    }
    // Every password dialog's own field holds the same text.
    for (auto* password : {&s.creation.password, &s.creation.password_confirm, &s.secrets.password,
                           &s.transfer.password, &app.wallets_tab.money.swap.password}) {
      *password = vorn_wallet::SecretString("abc");
    }
    // The SOL transfer views read 0.25 to this address; the token views read the token set below.
    s.transfer.recipient = vorn_term::TextInput("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
    s.transfer.amount = vorn_term::TextInput("0.25");
    vorn_wallet::TokenBalance token;
    token.mint = "4zMMC9srt5Ri5X14GAgXhaHii3GnPAEERYPJgZJDncDU";
    token.token_account = "Acct1";
    // 5'000'000 raw units at six decimals, shown as 5.000000.
    token.amount = 5'000'000;
    token.amount_ui = "5.000000";
    token.decimals = 6;
    token.symbol = "USDC";
    token.name = "USD Coin";
    s.transfer.token = token;
    // Three accounts for the close-empty-tokens views to list.
    s.transfer.empty_token_accounts = {"A1", "A2", "A3"};
    // The delete question read Main's holdings; its name is being typed.
    s.delete_question.holdings = WalletHoldings{1'500'000'000, {token}};
    // Two letters of "Main" typed, so the delete question draws a name still incomplete.
    s.delete_question.typed_name = vorn_term::TextInput("Ma");
    // Every dialog's own text field shows the same text.
    for (auto* input : {&s.creation.name_input, &s.creation.seed_input, &s.creation.private_key_input,
                        &s.creation.key_file_input, &s.rename.name, &s.airdrop.amount}) {
      *input = vorn_term::TextInput("1.0");
    }
    // Twenty-four words numbered in order, so the seed grid's first and last lines can be found by
    // their text.
    s.secrets.revealed_seed_phrase = vorn_wallet::SecretString(
        "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24");
    s.secrets.revealed_private_key = vorn_wallet::SecretString("4vN4LU0xGEJ67VIIXZgKnxoMTOPz8yvIMww4R0cjAOk");
    s.secrets.new_password = vorn_wallet::SecretString("12345678");
    s.secrets.new_password_confirm = vorn_wallet::SecretString("1234");
    s.secrets.key_file_input = vorn_term::TextInput("/home/me/key.bin");
    // The protection chooser opens with its second row selected.
    s.secrets.protection_selected = 1;
    auto& swap = app.wallets_tab.money.swap;
    // The quote comes from fill_swap_review; the form's amount and symbols are set over it.
    vorn_test::fill_swap_review(swap);
    swap.amount = vorn_term::TextInput("0.1");
    swap.input_symbol = "SOL";
    swap.output_text = vorn_term::TextInput("USDC");
  }

  // Cells the overlay never touches keep their default Cell{}, which the popup test checks
  // against.
  Buffer draw(std::uint16_t width, std::uint16_t height) {
    Buffer b(Rect{0, 0, width, height});
    vorn_term::Frame frame(b);
    ui::draw_wallet_overlay(frame, vorn_test::wallet_screen(app));
    return b;
  }
};

// name only labels failure messages; golden files are named from debug_name(view) and the size.
struct Case {
  WalletView view;
  const char* name;
};

constexpr Case kCases[] = {
    {WalletView::EnterPassword, "enter_password"},
    {WalletView::ShowSeed, "show_seed"},
    {WalletView::DeleteConfirm, "delete_confirm"},
    {WalletView::ChangeProtectionCurrentPassword, "change_protection_current_password"},
    {WalletView::ChangeProtectionSelect, "change_protection_select"},
    {WalletView::ChangeProtectionNewPassword, "change_protection_new_password"},
    {WalletView::ChangeProtectionKeyFile, "change_protection_key_file"},
    {WalletView::Rename, "rename"},
    {WalletView::Transfer, "transfer"},
    {WalletView::TransferConfirm, "transfer_confirm"},
    {WalletView::TransferPassword, "transfer_password"},
    {WalletView::Airdrop, "airdrop"},
    {WalletView::TokenTransfer, "token_transfer"},
    {WalletView::TokenTransferConfirm, "token_transfer_confirm"},
    {WalletView::TokenTransferPassword, "token_transfer_password"},
    {WalletView::CloseEmptyTokens, "close_empty_tokens"},
    {WalletView::CloseTokensPassword, "close_tokens_password"},
    {WalletView::Swap, "swap"},
    {WalletView::SwapQuote, "swap_quote"},
    {WalletView::SwapPassword, "swap_password"},
};

TEST_F(Dialogs, GoldenRendersAtTwoSizesStayInsideThePopup) {
  for (const Case& c : kCases) {
    app.wallets_tab.state.view = c.view;
    // Each view at a roomy size and at 40x10, where the popup must still fit.
    for (auto [width, height] : {std::pair<std::uint16_t, std::uint16_t>{100, 30}, {40, 10}}) {
      const Buffer b = draw(width, height);
      const std::string size = std::to_string(width) + "x" + std::to_string(height);
      vorn_test::expect_golden(b, std::string(debug_name(c.view)) + "_" + size);
      // The frame is worked out from the same screen state and buffer area the draw used; a view
      // listed without a frame fails here.
      auto frame = ui::dialog_frame(vorn_test::wallet_screen(app), b.area());
      ASSERT_TRUE(frame.has_value()) << c.name;
      // centered_popup turns the frame's width percent and height into the rectangle the dialog
      // may use; every cell outside it must be left blank.
      const Rect popup = ui::centered_popup(b.area(), frame->percent, frame->height);
      for (std::uint16_t y = 0; y < height; ++y) {
        for (std::uint16_t x = 0; x < width; ++x) {
          if (popup.contains(x, y)) continue;
          EXPECT_EQ(b.at(x, y), vorn_term::Cell{}) << c.name << " " << size << " drew at " << x << "," << y;
        }
      }
    }
  }
}

// The airdrop's status row is red for a failure and yellow otherwise, by the
// status line's kind, whatever its words.
TEST_F(Dialogs, TheAirdropStatusIsColouredByItsKindNotItsWords) {
  // Words that point the wrong way: a success text containing "fail" and a warning saying
  // "failing" must both come out yellow, and an error whose words name only a limit must come out
  // red.
  struct Case {
    StatusKind kind;
    const char* text;
    bool red;
  };
  const Case cases[] = {
      {StatusKind::Error, "Airdrop failed: RPC error", true},
      {StatusKind::Error, "Amount must be between 0 and 5 SOL", true},
      {StatusKind::Success, "Requesting 1 SOL airdrop for failsafe...", false},
      {StatusKind::Warning, "Airdrop not failing yet", false},
  };
  app.wallets_tab.state.view = WalletView::Airdrop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    app.wallets_tab.status().set(c.kind, c.text);
    // The status is set with its kind and words, then the whole 100x30 screen is drawn.
    const Buffer b = draw(100, 30);
    // The cell of the text's first letter (the texts are ASCII: one cell a byte).
    const std::string_view text = c.text;
    std::optional<vorn_term::Cell> first;
    // Row by row, the first position where each byte of the text sits in consecutive cells; x plus
    // the text's length at most 100 keeps a match inside the row.
    for (std::uint16_t y = 0; y < 30 && !first; ++y) {
      for (std::uint16_t x = 0; x + text.size() <= 100 && !first; ++x) {
        bool here = true;
        for (std::size_t i = 0; i < text.size() && here; ++i) {
          here = b.at(static_cast<std::uint16_t>(x + i), y).symbol.view() == text.substr(i, 1);
        }
        if (here) first = b.at(x, y);
      }
    }
    ASSERT_TRUE(first) << "the status is drawn";
    // Only Error is red; Success and Warning are both yellow.
    EXPECT_EQ(first->fg, c.red ? app.theme.red : app.theme.yellow);
  }
}

// An output mint whose decimals nobody could tell: the review names raw units
// instead of printing them as whole tokens of a guessed 9 decimals.
TEST_F(Dialogs, TheSwapReviewShowsRawUnitsWhenTheOutputDecimalsAreUnknown) {
  // The output mint's decimals become unknown; the 200-wide buffer keeps the long review lines
  // from being cut.
  app.wallets_tab.money.swap.output_decimals.reset();
  app.wallets_tab.state.view = WalletView::SwapQuote;
  const std::string text = vorn_test::buffer_text(draw(200, 30));
  EXPECT_NE(text.find("-> ~14230000 base units of USDC (decimals unknown)"), std::string::npos) << text;
  EXPECT_NE(text.find("Min received: 14158850 base units of USDC (decimals unknown)"), std::string::npos) << text;
  // 14158850 at a guessed 9 decimals would print as 0.01415885, so that text must not appear
  // anywhere.
  EXPECT_EQ(text.find("0.01415885"), std::string::npos) << text;
}

TEST_F(Dialogs, SuggestionsAndSearchHitsStayInsideThePopup) {
  auto& s = app.wallets_tab.state;
  // Eight contacts, more than a small popup can list, each with an address longer than 40 columns;
  // the second one is highlighted.
  for (int i = 0; i < 8; ++i) {
    vorn_db::AddressBookRow r;
    r.name = "Contact" + std::to_string(i);
    r.address = "Addr" + std::to_string(i) + "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    s.transfer.suggestions.push_back(r);
  }
  s.transfer.show_suggestions = true;
  s.transfer.selected_suggestion = 1;
  s.view = WalletView::Transfer;
  vorn_test::expect_golden(draw(100, 30), "TransferSuggestions_100x30");
  vorn_test::expect_golden(draw(40, 10), "TransferSuggestions_40x10");

  auto& swap = app.wallets_tab.money.swap;
  // Focus 1 in search mode: the output field searching mints, with nine hits whose mints are long.
  swap.search_mode = true;
  swap.focus = 1;
  for (int i = 0; i < 9; ++i) swap.suggestions.push_back({"Mint" + std::to_string(i) + "zzzzzzzzzzzzzzzzzzzz", "T" + std::to_string(i), "Token " + std::to_string(i)});
  swap.show_suggestions = true;
  s.view = WalletView::Swap;
  vorn_test::expect_golden(draw(100, 30), "SwapSearch_100x30");
  vorn_test::expect_golden(draw(40, 10), "SwapSearch_40x10");
}

TEST_F(Dialogs, SeedGridIsSixLinesOfFourNumberedWords) {
  app.wallets_tab.state.view = WalletView::ShowSeed;
  const std::string text = vorn_test::buffer_text(draw(100, 30));
  // The first and last of six lines: four numbered words each, two spaces apart.
  EXPECT_NE(text.find("1. w1  2. w2  3. w3  4. w4"), std::string::npos);
  EXPECT_NE(text.find("21. w21  22. w22  23. w23  24. w24"), std::string::npos);
}

}  // namespace

}  // namespace wallet_money_dialogs_test
