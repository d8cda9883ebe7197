// A key press and the 200x60 frame after it with 3,000 pinned wallets and
// 3,000 active keys in the sidebar: the selection moving in the Wallets list,
// and in the sidebar itself (its window scrolling). Goal: at most 1 ms a frame,
// as with ten of each.
#include "frame_fixture.hpp"

namespace sidebar_bench {

using namespace vorn_bench;
using namespace vorn::tui;
using vorn_config::KeyCode;
using vorn_config::KeyEvent;

App crowded_app(std::size_t count) {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(count);
  app.shared.slks = active_keys(count);
  open_tab(app, Tab::Wallets);
  return app;
}

void BM_KeyAndFrameWalletsList(benchmark::State& state) {
  App app = crowded_app(static_cast<std::size_t>(state.range(0)));
  FrameLoop loop;
  loop.step(app);
  bool down = true;
  timed_frames(state, [&] {
    // Down to the 40th row and back up: within the rows on screen.
    if (app.wallets_tab.state.selected_wallet == 40) down = false;
    if (app.wallets_tab.state.selected_wallet == 0) down = true;
    app.handle_key_event(KeyEvent::code_only(down ? KeyCode::Down : KeyCode::Up));
    return loop.step(app);
  });
}
BENCHMARK(BM_KeyAndFrameWalletsList)->Arg(10)->Arg(1'000)->Arg(3'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeyAndFrameSidebarScrolls(benchmark::State& state) {
  App app = crowded_app(static_cast<std::size_t>(state.range(0)));
  app.content_focused = false;
  FrameLoop loop;
  loop.step(app);
  bool down = true;
  timed_frames(state, [&] {
    // Through the whole sidebar and back: its window follows the selection.
    if (app.sidebar.selected + 1 >= app.sidebar.items.size()) down = false;
    if (app.sidebar.selected == 0) down = true;
    app.handle_key_event(KeyEvent::code_only(down ? KeyCode::Down : KeyCode::Up));
    return loop.step(app);
  });
}
BENCHMARK(BM_KeyAndFrameSidebarScrolls)->Arg(10)->Arg(1'000)->Arg(3'000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace sidebar_bench
