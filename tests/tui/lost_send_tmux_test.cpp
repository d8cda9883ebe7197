// `vorn tui` in tmux at 80x24 beside a real daemon and the litesvm peer: a
// transfer to P the node does not confirm in time is "May have landed" on
// screen and in the activity log, never failed; its landing, settled while
// the Logs tab is shown, is on the wallet's view when the human comes back;
// a second transfer to P, lost with a stop before it was signed, is shown as
// not known, never as the first one's landing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "peer_session.hpp"

namespace lost_send_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

constexpr auto kLong = std::chrono::seconds(30);
const std::string kPayee = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

using vorn_test::fields;

struct LostSendInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  std::string activity_log() const { return s.activity_log(); }
  bool wait_log(const std::string& text, std::chrono::milliseconds deadline = kLong) { return s.wait_log(text, deadline); }
  bool wait_read(const std::string& text, std::chrono::milliseconds deadline = kLong) { return s.wait_read(text, deadline); }
  std::size_t count_in_log(const std::string& text) const {
    const std::string log = activity_log();
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // The transfer dialog sent: `amount` SOL to kPayee.
  void transfer(const std::string& amount) {
    h.literal("t");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.literal(kPayee);
    h.keys("Tab");
    h.literal(amount);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Amount: " + amount + " SOL")) << h.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
    h.keys("Enter");
  }
};

TEST_F(LostSendInTmux, ASendIsShownByItsOwnOutcomeOnlyAndMayHaveLandedIsNeverLoggedAsFailed) {
  s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 80, 24);
  // The first transfer is on the chain at once; the node does not confirm it in time.
  auto unconfirmed = vorn_json::Value::array();
  for (int i = 0; i < 2; ++i) unconfirmed.push(fields({{"method", "getSignatureStatuses"}, {"status", 503}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", unconfirmed}}));
  s.open("wallets", "Main");
  transfer("0.05");
  ASSERT_TRUE(h.wait_for("May have landed", kLong)) << h.capture();

  // Logged as it was said, with its signature: a warning, never a failed send.
  ASSERT_TRUE(wait_log("May have landed: the network took the transfer")) << activity_log();
  EXPECT_NE(activity_log().find(R"("level":"warn","category":"transaction","action":"send_pending")"), std::string::npos)
      << activity_log();
  EXPECT_EQ(activity_log().find("send_failed"), std::string::npos) << activity_log();
  EXPECT_EQ(activity_log().find("Transaction failed"), std::string::npos) << activity_log();
  s.open("logs", "Logs");
  EXPECT_TRUE(h.wait_screen([](const std::string& screen) {
    for (std::size_t at = screen.find("[W] "); at != std::string::npos; at = screen.find("[W] ", at + 1)) {
      if (screen.compare(at + 13, 33, "May have landed: the network took") == 0) return true;
    }
    return false;
  })) << "the Logs tab's line says it first, a warning:\n" << h.capture();
  EXPECT_EQ(h.capture().find("[E]"), std::string::npos) << h.capture();

  // The daemon settles it while the Logs tab is shown; its end is logged.
  ASSERT_TRUE(wait_log("Landed: the transfer that may have landed did land (signature ", std::chrono::seconds(60)))
      << activity_log();
  std::this_thread::sleep_for(std::chrono::seconds(8));  // every status line has run out
  s.open("wallets", "Main");
  EXPECT_TRUE(wait_read("Landed: the transfer that may have landed did land")) << "on the wallet's view:\n" << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for(" Sends ")) << h.capture();
  EXPECT_TRUE(wait_read("Landed: the transfer that may have landed did land")) << "in the wallet's details:\n" << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone(" Sends ")) << h.capture();

  // A second transfer to P, of another amount; the node holds its blockhash,
  // and the daemon stops (SIGTERM) before it was signed.
  const std::size_t sent_before = s.rpc_count("sendTransaction");
  auto held = vorn_json::Value::array();
  held.push(fields({{"method", "getLatestBlockhash"}, {"delayMs", 40000}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", held}}));
  transfer("0.07");
  ASSERT_TRUE(h.wait_for("Sending 0.07 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int stopped = h.daemon_pid();
  ASSERT_GT(stopped, 0);
  h.stop_daemon();
  ASSERT_TRUE(wait_read("May have landed: the connection to the daemon closed")) << h.capture();
  // Ended (a zombie until the interface, its parent here, reaps it).
  const auto ended = [&] {
    const std::string stat = TmuxHarness::read_file(std::filesystem::path("/proc") / std::to_string(stopped) / "stat");
    const auto state = stat.rfind(") ");
    return stat.empty() || (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0);
  };
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return ended(); }, kLong))
      << "the daemon ends within seconds, the node holding its blockhash or not";
  const std::string out = h.out_dir().string();
  h.run_in_window(shell_quote(vorn_test::vorn_executable()) + " daemon > " + out + "/daemon2.log 2>&1");
  ASSERT_TRUE(h.wait_for("Reconnected to the daemon", std::chrono::seconds(60)))
      << h.capture() << TmuxHarness::read_file(h.out_dir() / "daemon2.log");
  // Said not known, beside the first transfer's landing under its own signature.
  EXPECT_TRUE(wait_read("Not known: transfer of 0.07 SOL to " + kPayee + ": the transfer's answer was lost")) << h.capture();
  ASSERT_TRUE(wait_log("Not known: transfer of 0.07 SOL to " + kPayee + ": ")) << activity_log();
  EXPECT_EQ(count_in_log("did land (signature "), 1u) << "the first landing only, logged once:\n" << activity_log();
  EXPECT_EQ(s.rpc_count("sendTransaction"), sent_before) << "the second transfer never left";
  EXPECT_EQ(s.balance(kPayee), 50'000'000u);
  h.literal("q");
}

}  // namespace
}  // namespace lost_send_tmux_test
