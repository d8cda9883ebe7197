// The animated Dashboard and the Logs tab over 10,000 entries at 200x60 (goal:
// at most 1 ms a frame), and the stall of rotating a 100 MB activity log.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "activity_log_file.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace vorn_bench;

void BM_DashboardAnimated(benchmark::State& state) {
  App app = offline_app();
  app.config.settings.show_dashboard_animation = true;
  app.wallet_state.wallets = pinned_wallets(20);
  open_tab(app, vorn::tui::Tab::Dashboard);
  FrameLoop loop;
  const auto area = vorn::tui::ui::content_area(kScreen, app);
  timed_frames(state, [&] {
    app.update_animation(area);
    return loop.step(app);
  });
}
BENCHMARK(BM_DashboardAnimated)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Logs10000SelectionMoves(benchmark::State& state) {
  App app = offline_app();
  app.config.settings.log_to_file = false;
  for (int i = 0; i < 10'000; ++i) {
    app.log_info("Balance refreshed for wallet " + std::to_string(i) + ": 9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM");
  }
  open_tab(app, vorn::tui::Tab::Logs);
  FrameLoop loop;
  loop.step(app);
  bool up = true;
  timed_frames(state, [&] {
    app.handle_logs_key(vorn_config::KeyEvent::character(up ? U'k' : U'j'));
    up = !up;
    return loop.step(app);
  });
}
BENCHMARK(BM_Logs10000SelectionMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 100 MB log cut to its newest half under a 50 MB limit: how long the loop stalls.
void BM_Rotate100MbLog(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorn-bench-rotate-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "vorn.log";
  const std::string line =
      vorn::LogEntry::create(vorn_config::LogLevel::Info, vorn::LogCategory::System, vorn::LogAction::Info,
                             "Balance refreshed for wallet 9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM: 1.234567890 SOL")
          .to_json_compact() +
      "\n";
  std::string chunk;
  while (chunk.size() < (1u << 20)) chunk += line;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      for (int i = 0; i < 100; ++i) out << chunk;
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    state.ResumeTiming();
    auto rotated = vorn::rotate_log_file(file, 50);
    benchmark::DoNotOptimize(rotated);
    if (!rotated) state.SkipWithError("the log was not rotated");
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Rotate100MbLog)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
