// The port to background work: jobs run off the UI task, and what they bring
// back reaches the App only when the UI loop drains, in the order it arrived.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

using vorn::tui::App;
using vorn::tui::DaemonPort;

namespace daemon_port_test {
namespace {

App fresh_app() { return App::create(vorn_config::Config{}, DaemonPort::stand_in({}), "/nonexistent/vorn.sock"); }

}  // namespace

TEST(DaemonPort, JobsRunInPlaceUnderTheTestHookAndTheirResultsWaitForTheDrain) {
  auto port = DaemonPort::test_hook_jobs_in_place();
  App app = fresh_app();
  std::vector<std::string> seen;
  bool ran = false;
  port->work<int>([&] { ran = true; return 7; }, [&](App&, int v) { seen.push_back("first " + std::to_string(v)); });
  port->work<int>([] { return 8; }, [&](App&, int v) { seen.push_back("second " + std::to_string(v)); });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(seen.empty()) << "a result reaches the App only on the UI task's drain";
  EXPECT_EQ(port->drain(app), 2u);
  EXPECT_EQ(seen, (std::vector<std::string>{"first 7", "second 8"}));
  EXPECT_EQ(port->drain(app), 0u);
}

// A stand-in daemon answers when asked, but what comes of it reaches the App
// only on a later drain, as a real daemon's would: first that the action went
// out, then the reply, in the order the actions were sent, whatever the lane.
TEST(DaemonPort, AStandInsRepliesWaitForTheDrainOnEveryLane) {
  std::vector<std::string> asked;
  const vorn::tui::DaemonRequest answer = [&asked](zere_zover::DaemonAction a) -> vorn::tui::DaemonReply {
    asked.emplace_back(zere_zover::name(a));
    return vorn_json::Value{};
  };
  for (const auto& port : {DaemonPort::stand_in(answer), DaemonPort::test_hook_jobs_in_place(answer)}) {
    asked.clear();
    App app = fresh_app();
    std::vector<std::string> seen;
    const auto note = [&](std::string tag) {
      return [&seen, tag](App&, vorn::tui::DaemonReply) { seen.push_back(tag); };
    };
    port->request(zere_zover::DaemonAction{zere_zover::DaemonAction::WalletSend{"w", "r", "1"}}, note("send"),
                  vorn::tui::Lane::Own);
    port->request(zere_zover::DaemonAction{zere_zover::DaemonAction::WalletList{}}, note("list"),
                  vorn::tui::Lane::InOrder, [&seen](App&) { seen.emplace_back("list went out"); });
    EXPECT_EQ(asked, (std::vector<std::string>{"WalletSend", "WalletList"})) << "both are sent when asked";
    EXPECT_TRUE(seen.empty()) << "nothing reaches the App before the drain";
    EXPECT_EQ(port->drain(app), 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"send", "list went out", "list"}));
  }
}

TEST(DaemonPort, PooledJobsRunOffTheCallerOnABoundedNumberOfWorkers) {
  constexpr std::size_t kWorkers = 3;
  auto port = DaemonPort::stand_in({}, kWorkers);
  App app = fresh_app();
  std::mutex mu;  // guards running, busiest, released
  std::condition_variable changed;
  std::size_t running = 0;
  std::size_t busiest = 0;
  bool released = false;
  const auto caller = std::this_thread::get_id();
  std::atomic<int> off_caller = 0;
  constexpr int kJobs = 10;
  for (int i = 0; i < kJobs; ++i) {
    port->work<int>(
        [&, i] {
          if (std::this_thread::get_id() != caller) ++off_caller;
          std::unique_lock lock(mu);
          busiest = std::max(busiest, ++running);
          changed.notify_all();
          changed.wait(lock, [&] { return released; });
          --running;
          return i;
        },
        [](App& a, int) { a.animation_tick += 1; });
  }
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == kWorkers; }));
    released = true;
  }
  changed.notify_all();
  const auto before = app.animation_tick;
  std::size_t drained = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (drained < kJobs && std::chrono::steady_clock::now() < until) {
    drained += port->drain(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(drained, static_cast<std::size_t>(kJobs));
  EXPECT_EQ(app.animation_tick - before, static_cast<std::uint64_t>(kJobs));
  EXPECT_EQ(off_caller.load(), kJobs);
  EXPECT_EQ(busiest, kWorkers) << "never more jobs at once than workers";
}

}  // namespace daemon_port_test
