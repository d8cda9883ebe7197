// The money and secret dialogs of the Wallets tab drawn at 200x60, each over
// the whole frame (list, sidebar, status bar): one case per dialog, with the
// suggestion lists open where a dialog has one. Goal: at most 1 ms per frame.
#include <array>

#include "frame_fixture.hpp"
#include "tui/swap_review_fixture.hpp"
#include "tui/wallets/wallet_money.hpp"

namespace wallet_money_bench {

using namespace vorn_bench;
using vorn::tui::WalletView;

// The benchmark's argument is an index into this array, and the DenseRange below reads its size,
// so adding a view here adds a case with no other change; the 20 entries give cases 0 to 19.
constexpr std::array kViews = {
    WalletView::EnterPassword,          WalletView::ShowSeed,
    WalletView::DeleteConfirm,          WalletView::ChangeProtectionCurrentPassword,
    WalletView::ChangeProtectionSelect, WalletView::ChangeProtectionNewPassword,
    WalletView::ChangeProtectionKeyFile, WalletView::Rename,
    WalletView::Transfer,               WalletView::TransferConfirm,
    WalletView::TransferPassword,       WalletView::Airdrop,
    WalletView::TokenTransfer,          WalletView::TokenTransferConfirm,
    WalletView::TokenTransferPassword,  WalletView::CloseEmptyTokens,
    WalletView::CloseTokensPassword,    WalletView::Swap,
    WalletView::SwapQuote,              WalletView::SwapPassword,
};

// Every dialog's state is filled here whatever `view` is, and only the last step picks the view,
// so all cases draw over the same app and differ only in which dialog is open.
App dialog_app(WalletView view) {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(20);
  open_tab(app, vorn::tui::Tab::Wallets);
  auto& w = app.wallets_tab.state;
  // All three password fields get the same non-empty value, so each password dialog in kViews
  // draws a filled field.
  for (auto* password : {&w.secrets.password, &w.transfer.password, &app.wallets_tab.money.swap.password}) {
    *password = vorn_wallet::SecretString("a password");
  }
  w.secrets.new_password = vorn_wallet::SecretString("new password");
  w.transfer.recipient = vorn_term::TextInput("9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  w.transfer.amount = vorn_term::TextInput("0.25");
  // Five contacts with show_suggestions on keep the recipient suggestion list open in the transfer
  // dialogs.
  for (int i = 0; i < 5; ++i) {
    vorn_db::AddressBookRow c;
    c.name = "Contact " + std::to_string(i);
    c.address = "Addr" + std::to_string(i) + "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zY";
    w.transfer.suggestions.push_back(c);
  }
  w.transfer.show_suggestions = true;
  vorn_wallet::TokenBalance token;
  token.mint = "4zMMC9srt5Ri5X14GAgXhaHii3GnPAEERYPJgZJDncDU";
  token.amount = 5'000'000;
  token.amount_ui = "5.000000";
  token.decimals = 6;
  token.symbol = "USDC";
  w.transfer.token = token;
  w.transfer.empty_token_accounts = {"A1", "A2", "A3"};
  w.rename.name = vorn_term::TextInput("1.0");
  w.airdrop.amount = vorn_term::TextInput("1.0");
  std::string phrase;
  // The first word has no leading space and each later one has one: i = 1 gives "word1", i = 2
  // appends " word2", ending with "word24".
  for (int i = 1; i <= 24; ++i) phrase += (i > 1 ? " word" : "word") + std::to_string(i);
  w.secrets.revealed_seed_phrase = vorn_wallet::SecretString(phrase);
  w.secrets.revealed_private_key = vorn_wallet::SecretString("4vN4LU0xGEJ67VIIXZgKnxoMTOPz8yvIMww4R0cjAOk");
  auto& s = app.wallets_tab.money.swap;
  vorn_test::fill_swap_review(s);
  // Search mode, focus 1 and eight suggestions with show_suggestions on keep the swap dialog's
  // suggestion list open.
  s.search_mode = true;
  s.focus = 1;
  for (int i = 0; i < 8; ++i) {
    s.suggestions.push_back({"Mint" + std::to_string(i) + "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "T" + std::to_string(i),
                             "Token " + std::to_string(i)});
  }
  s.show_suggestions = true;
  w.view = view;
  return app;
}

void BM_WalletMoneyDialog(benchmark::State& state) {
  // state.range(0) picks the view from kViews, and the label shows its debug name so results read
  // by dialog rather than by index.
  const WalletView view = kViews[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(vorn::tui::debug_name(view)));
  App app = dialog_app(view);
  FrameLoop loop;
  // One frame is drawn before timing starts, so every timed frame follows one already drawn.
  loop.step(app);
  timed_frames(state, [&] { return loop.step(app); });
}
// UseManualTime makes Google Benchmark report the times set through SetIterationTime instead of
// its own clock.
BENCHMARK(BM_WalletMoneyDialog)->DenseRange(0, kViews.size() - 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace wallet_money_bench
