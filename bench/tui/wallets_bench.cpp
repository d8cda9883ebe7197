// The Wallets tab's heaviest dialogs at 200x60, the whole frame drawn as the
// UI loop draws it: Receive, which encodes the address as a QR code on every
// frame, and Details of a wallet holding 200 tokens. Goal: at most 1 ms each.
#include "frame_fixture.hpp"

namespace wallets_bench {

using namespace vorn_bench;
using vorn::tui::WalletView;

App wallet_app(WalletView view) {
  App app = offline_app();
  vorn_wallet::Wallet w;
  w.id = vorn_codec::uuid_v4();
  w.name = "Main";
  w.public_address = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
  w.balance = 1'500'000'000;
  app.shared.wallets.push_back(w);
  std::vector<vorn_wallet::TokenBalance> tokens;
  for (std::uint64_t i = 0; i < 200; ++i) {
    tokens.push_back(vorn_wallet::make_token_balance("Mint" + std::to_string(i) + std::string(40, 'x'),
                                                     "Acct" + std::to_string(i) + std::string(40, 'y'),
                                                     (200 - i) * 1'000'000, 6, "T" + std::to_string(i),
                                                     "Token " + std::to_string(i)));
  }
  app.shared.token_lists[w.id] = std::move(tokens);
  app.wallets_tab.state.details.wallet = w.id;
  app.wallets_tab.state.details.token_selection = 3;
  open_tab(app, vorn::tui::Tab::Wallets);
  app.wallets_tab.state.view = view;
  return app;
}

void BM_WalletsReceiveQrEveryFrame(benchmark::State& state) {
  App app = wallet_app(WalletView::Receive);
  FrameLoop loop;
  loop.step(app);
  timed_frames(state, [&] { return loop.step(app); });
}
BENCHMARK(BM_WalletsReceiveQrEveryFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WalletsDetails200Tokens(benchmark::State& state) {
  App app = wallet_app(WalletView::Details);
  FrameLoop loop;
  loop.step(app);
  auto& w = app.wallets_tab.state;
  timed_frames(state, [&] {
    // The selection walks the list, so the visible rows change every frame.
    w.details.token_selection = (*w.details.token_selection + 1) % 200;
    w.details.token_scroll = *w.details.token_selection < 5 ? 0 : *w.details.token_selection - 4;
    return loop.step(app);
  });
}
BENCHMARK(BM_WalletsDetails200Tokens)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace wallets_bench
