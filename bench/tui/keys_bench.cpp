// The Keys tab at 200x60: the list with 500 keys (the selection moving each
// frame), and the wizard's review step with tokens, limits and every warning.
// Goal: at most 1 ms a frame.
#include "frame_fixture.hpp"

namespace keys_bench {

using namespace vorn_bench;
using namespace vorn::tui;

// Active, expired and revoked keys with a mix of permissions.
std::vector<vorn_core::Slk> sample_keys(std::size_t count) {
  const auto now = vorn_codec::utc_now();
  std::vector<vorn_core::Slk> keys = active_keys(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& k = keys[i];
    k.valid_until = now + std::chrono::hours(i % 3 == 0 ? -1 : 24);
    k.revoked = i % 7 == 0;
    k.permissions.can_send = i % 2 == 0;
    k.permissions.can_swap = i % 5 == 0;
  }
  return keys;
}

void BM_KeysListWith500KeysSelectionMoves(benchmark::State& state) {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(20);
  app.shared.slks = sample_keys(500);
  open_tab(app, Tab::Keys);
  FrameLoop loop;
  loop.step(app);
  auto& s = app.keys_tab.list;
  timed_frames(state, [&] {
    s.selected = (s.selected + 1) % 30;  // within the rows on screen
    return loop.step(app);
  });
}
BENCHMARK(BM_KeysListWith500KeysSelectionMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyWizardReviewStep(benchmark::State& state) {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(20);
  open_tab(app, Tab::Keys);
  auto& s = app.keys_tab;
  s.open_wizard();
  s.wizard.create_step = SlkCreateStep::Review;
  s.wizard.create_name = vorn_term::TextInput("review-bench");
  s.wizard.create_all_wallets = true;
  s.wizard.perm_transfer = s.wizard.perm_swap = s.wizard.perm_sign = true;
  s.wizard.token_scope_mode = TokenScopeMode::AllTokens;
  s.wizard.create_token_budgets = {{"native", "", "", "SOL", true},
                            {"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "", "", "USDC", false}};
  s.wizard.create_whitelist = vorn_term::TextInput(address(1) + ", " + address(2));
  s.wizard.create_max_slippage = vorn_term::TextInput("50");
  FrameLoop loop;
  loop.step(app);
  timed_frames(state, [&] { return loop.step(app); });
}
BENCHMARK(BM_KeyWizardReviewStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace keys_bench
