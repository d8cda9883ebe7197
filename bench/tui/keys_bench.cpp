// The Keys tab at 200x60: the list with 500 keys (the selection moving each
// frame), and the wizard's review step with tokens, limits and every warning.
// Goal: at most 1 ms a frame. At 140x40, a key pressed in lists of 10, 1,000
// and 3,000 keys until its frame is drawn, and the same while the list
// scrolls. Goal: the same for every length.
#include "frame_fixture.hpp"

namespace keys_bench {

using namespace vorn_bench;
using namespace vorn::tui;

constexpr vorn_term::Rect kKeysScreen{0, 0, 140, 40};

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

// Down as the UI loop takes it, Home after the `walk`-th key, then the frame,
// on a Keys tab at 140x40 holding `count` keys.
void walk_keys(benchmark::State& state, std::size_t count, std::size_t walk) {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(20);
  app.shared.slks = sample_keys(count);
  open_tab(app, Tab::Keys);
  FrameLoop loop(kKeysScreen);
  loop.step(app);
  const auto down = vorn_config::KeyEvent::code_only(vorn_config::KeyCode::Down);
  const auto home = vorn_config::KeyEvent::code_only(vorn_config::KeyCode::Home);
  timed_frames(state, [&] {
    app.handle_key_event(app.keys_tab.list.selected + 1 < walk ? down : home);
    return loop.step(app);
  });
}

// The same ten keys walked whatever the list's length: the frame drawn is the
// same but for what the list holds below the screen.
void BM_KeysTabKeyToFrame(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  walk_keys(state, count, std::min<std::size_t>(count, 10));
}
BENCHMARK(BM_KeysTabKeyToFrame)->Arg(10)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The whole list walked: past the screen's rows each key scrolls the list.
void BM_KeysTabKeyToFrameScrolling(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  walk_keys(state, count, count);
}
BENCHMARK(BM_KeysTabKeyToFrameScrolling)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
