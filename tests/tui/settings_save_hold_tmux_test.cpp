// A terminal's endpoint save while the daemon is slow to answer, and another
// client of the same daemon changes another endpoint meanwhile, in tmux
// beside a real daemon: the save changes only the endpoint the human edited,
// and the other client's change stays. Read from the daemon.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "peer_session.hpp"

namespace settings_save_hold_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

std::string endpoint(const vorn_json::Value& settings, const char* key) {
  const auto* v = settings.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : "(default)";
}

// The daemon stopped (SIGSTOP) while it lives, and let go again whatever the test does.
class HeldDaemon {
 public:
  explicit HeldDaemon(int pid) : pid_(pid) { held_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }
  ~HeldDaemon() { release(); }
  HeldDaemon(const HeldDaemon&) = delete;
  HeldDaemon& operator=(const HeldDaemon&) = delete;
  bool held() const { return held_; }
  void release() {
    if (held_) ::kill(pid_, SIGCONT);
    held_ = false;
  }

 private:
  int pid_;
  bool held_ = false;
};

TEST(SettingsSaveInTmux, ASaveUnderWayKeepsTheEndpointAnotherClientChangedMeanwhile) {
  if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  TmuxHarness h;
  PeerSession s{h};
  const std::string u1 = "http://127.0.0.1:9/devnet-one", u2 = "http://127.0.0.1:9/testnet-two",
                    u3 = "http://127.0.0.1:9/devnet-three", u4 = "http://127.0.0.1:9/testnet-four";
  s.start([&] { s.daemon(Action{Action::UpdateRpcOverrides{u1, u2, std::nullopt}}); });
  s.open("settings", " Information (read-only) ");
  ASSERT_TRUE(h.wait_for("Testnet RPC: " + u2)) << h.capture();

  // The human edits devnet to U3.
  h.literal("gjjjjjjjj");
  ASSERT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  h.keys("Enter");
  for (std::size_t i = 0; i < u1.size() + 4; ++i) h.keys("BSpace");
  h.literal(u3);
  ASSERT_TRUE(h.wait_for(u3)) << h.capture();

  {
    // The daemon is slow to answer the save; meanwhile another client sets
    // testnet to U4 (carrying the devnet it knows) and is answered saved.
    HeldDaemon hold(h.daemon_pid());
    ASSERT_TRUE(hold.held());
    h.keys("Enter");
    std::this_thread::sleep_for(300ms);  // the save is on its way to the daemon
    auto other = std::async(std::launch::async, [&] {
      return s.daemon(Action{Action::UpdateRpcOverrides{u1, u4, std::nullopt}});
    });
    std::this_thread::sleep_for(700ms);
    hold.release();
    other.get();
  }

  vorn_json::Value held;
  const auto devnet_saved = [&] {
    held = s.daemon(Action{Action::GetSettings{}});
    return endpoint(held, "devnet_rpc_url") == u3;
  };
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return devnet_saved(); }, PeerSession::kLong))
      << vorn_json::to_compact(held) << "\n" << h.capture();
  EXPECT_TRUE(h.wait_for("Settings saved")) << h.capture();
  std::this_thread::sleep_for(1s);  // whatever the save still had to send has been sent
  held = s.daemon(Action{Action::GetSettings{}});
  EXPECT_EQ(endpoint(held, "devnet_rpc_url"), u3) << "the human's edit";
  EXPECT_EQ(endpoint(held, "testnet_rpc_url"), u4) << "the other client's change stays";
  // The rows show what the daemon holds (a long endpoint goes on under its label).
  EXPECT_TRUE(h.wait_screen([&](const std::string&) {
    const auto lines = h.capture_lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].find("Testnet RPC:") == std::string::npos) continue;
      return (lines[i] + lines[i + 1]).find(u4) != std::string::npos;
    }
    return false;
  })) << h.capture();
}

}  // namespace
}  // namespace settings_save_hold_tmux_test
