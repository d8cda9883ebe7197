// The Requests tab with 10,000 requests, 20 pinned wallets in the sidebar and
// the palette open, at 200x60: a frame that changes nothing (the idle loop)
// and one where the selection moves each frame.
#include "frame_fixture.hpp"

namespace requests_bench {

using namespace vorn_bench;

App busy_requests_app() {
  App app = offline_app();
  app.shared.wallets = pinned_wallets(20);
  fill_requests(app, stored_requests(10'000));
  open_tab(app, vorn::tui::Tab::Requests);
  open_palette(app);
  return app;
}

void BM_RequestsPaletteOpenIdle(benchmark::State& state) {
  App app = busy_requests_app();
  FrameLoop loop;
  loop.step(app);
  timed_frames(state, [&] { return loop.step(app); });
}
BENCHMARK(BM_RequestsPaletteOpenIdle)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RequestsPaletteOpenSelectionMoves(benchmark::State& state) {
  App app = busy_requests_app();
  FrameLoop loop;
  loop.step(app);
  auto& r = app.requests_tab;
  r.follow = false;
  timed_frames(state, [&] {
    r.selected = (r.selected + 1) % r.requests.size();
    // Scrolled as the list keys do: the selected row stays in the window.
    if (r.selected < r.scroll) r.scroll = r.selected;
    if (r.selected >= r.scroll + r.page_rows) r.scroll = r.selected + 1 - r.page_rows;
    return loop.step(app);
  });
}
BENCHMARK(BM_RequestsPaletteOpenSelectionMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace requests_bench
