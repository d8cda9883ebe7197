// The animated Dashboard and the Logs tab over 10,000 entries at 200x60 (goal:
// at most 1 ms a frame), and rotating a 100 MB activity log: the cut itself
// (on its job thread) and how long the UI loop stalls for it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "frame_fixture.hpp"
#include "tui/activity_log_file.hpp"
#include "tui/daemon_port.hpp"

namespace dashboard_logs_bench {

using namespace vorn_bench;

void BM_DashboardAnimated(benchmark::State& state) {
  App app = offline_app();
  app.config.settings.show_dashboard_animation = true;
  app.shared.wallets = pinned_wallets(20);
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
    app.handle_key_event(vorn_config::KeyEvent::character(up ? U'k' : U'j'));
    up = !up;
    return loop.step(app);
  });
}
BENCHMARK(BM_Logs10000SelectionMoves)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 100 MB log as the interface writes it, under a 50 MB limit.
class BigLog {
 public:
  BigLog() {
    std::filesystem::create_directories(dir_);
    const std::string line =
        vorn::LogEntry::create(vorn_config::LogLevel::Info, vorn::LogCategory::System, vorn::LogAction::Info,
                               "Balance refreshed for wallet 9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM: 1.234567890 SOL")
            .to_json_compact() +
        "\n";
    while (chunk_.size() < (1u << 20)) chunk_ += line;
  }
  ~BigLog() { std::filesystem::remove_all(dir_); }
  BigLog(const BigLog&) = delete;
  BigLog& operator=(const BigLog&) = delete;

  const std::filesystem::path& file() const { return file_; }
  void write() const {
    {
      std::ofstream out(file_, std::ios::binary | std::ios::trunc);
      for (int i = 0; i < 100; ++i) out << chunk_;
    }
    std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }

 private:
  std::filesystem::path dir_ =
      std::filesystem::temp_directory_path() / ("vorn-bench-rotate-" + std::to_string(::getpid()));
  std::filesystem::path file_ = dir_ / "vorn.log";
  std::string chunk_;
};

// The cut to the newest half itself, as its job thread runs it.
void BM_Rotate100MbLog(benchmark::State& state) {
  const BigLog log;
  for (auto _ : state) {
    state.PauseTiming();
    log.write();
    state.ResumeTiming();
    auto rotated = vorn::rotate_log_file(log.file(), 50);
    benchmark::DoNotOptimize(rotated);
    if (!rotated) state.SkipWithError("the log was not rotated");
  }
}
BENCHMARK(BM_Rotate100MbLog)->Iterations(3)->Unit(benchmark::kMillisecond);

// The same rotation from the UI loop: the longest single pass of the loop's
// rotation step (starting the job, later writing what waited and the notice),
// with entries logged every millisecond while the cut runs.
void BM_Rotate100MbLogUiStall(benchmark::State& state) {
  const BigLog log;
  App app = offline_app();
  app.activity_log.file = log.file();
  app.config.settings.log_max_size_mb = 50;
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    log.write();
    app.activity_log.forget_last_check();
    state.ResumeTiming();
    double longest = 0;
    bool started = false;
    while (!started || app.activity_log.cutting()) {
      const auto t0 = std::chrono::steady_clock::now();
      app.port->drain(app);  // the rotation's end, as the UI loop's pass picks it up
      app.check_log_rotation();
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
      longest = std::max(longest, took.count());
      started = true;
      app.log_info("an entry while the log is cut");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto t0 = std::chrono::steady_clock::now();
    app.check_log_rotation();  // nothing left to do
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.SetIterationTime(longest);
    ms.push_back(longest * 1000.0);
  }
  if (!ms.empty()) state.counters["longest_pass_ms"] = *std::ranges::max_element(ms);
}
BENCHMARK(BM_Rotate100MbLogUiStall)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace dashboard_logs_bench
