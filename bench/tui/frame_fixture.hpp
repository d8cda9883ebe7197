// The terminal interface's states as a busy installation fills them, and the
// UI loop's drawing step (draw the whole frame, then diff it against the one
// before), for the drawing benchmarks of each tab.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sample_data.hpp"
#include "term/renderer.hpp"
#include "tui/daemon_port.hpp"
#include "tui/ui.hpp"

namespace vorn_bench {

using vorn::tui::App;

inline constexpr vorn_term::Rect kScreen{0, 0, 200, 60};

// An App whose daemon went away: every request it makes fails (on the next pass).
inline App offline_app() {
  return App::create(vorn_config::Config::defaults(), vorn::tui::DaemonPort::stand_in({}), "/nonexistent/vorn.sock");
}

inline void fill_requests(App& app, std::vector<vorn_db::StoredRequest> requests) {
  auto& r = app.requests_tab;
  r.requests.assign(requests.begin(), requests.end());
  app.shared.pending_requests = static_cast<std::size_t>(std::ranges::count_if(
      r.requests, [](const auto& q) { return q.status == vorn_db::RequestStatus::Pending; }));
}

inline void open_tab(App& app, vorn::tui::Tab tab) {
  app.current_tab = tab;
  app.content_focused = true;
  app.rebuild_sidebar_state();
  app.sync_sidebar_to_tab();
}

inline void open_palette(App& app) {
  app.palette.query.clear();
  app.refresh_palette_commands();
  app.palette.open = true;
}

// The UI loop's drawing step over a screen of a fixed size.
class FrameLoop {
 public:
  explicit FrameLoop(vorn_term::Rect size = kScreen) : size_(size) { out_.reserve(1 << 20); }

  // Runs what came back from the daemon, advances the animation as one loop
  // pass does, draws, and returns the bytes the terminal would get.
  std::size_t step(App& app) {
    app.port->drain(app);
    ++app.animation_tick;
    app.spinner = app.spinner == 127 ? 0 : static_cast<std::int8_t>(app.spinner + 1);
    vorn_term::Frame frame(screen_.begin_frame(size_));
    vorn::tui::ui::draw(frame, app);
    out_.clear();
    screen_.end_frame(frame.cursor(), out_);
    return out_.size();
  }

 private:
  vorn_term::Rect size_;
  vorn_term::Screen screen_;
  std::string out_;
};

// Runs `step` once per iteration with its own wall time and reports the
// median and the 99th percentile in ms (the goals are set on the median).
template <class Step>
void timed_frames(benchmark::State& state, Step step) {
  std::vector<double> ms;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    bytes = step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1000.0);
  }
  if (ms.empty()) return;
  std::ranges::sort(ms);
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["bytes"] = static_cast<double>(bytes);
}

}  // namespace vorn_bench
