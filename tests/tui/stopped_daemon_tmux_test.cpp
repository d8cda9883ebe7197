// `vorn tui` in tmux while the daemon stops with a send of the human's and an
// approved agent send under way (the node holds both transfers): neither is
// called failed, the pending count is not shown while the daemon is away, and
// once a new daemon is back the request's stored outcome is what it shows, and
// the human's send, kept under the command the interface sent, is said by how
// it ended, with its own signature, never the agent's.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "peer_session.hpp"

namespace stopped_daemon_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

constexpr auto kLong = std::chrono::seconds(30);
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

using vorn_test::fields;

struct StoppedDaemonInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  std::string activity_log() const { return s.activity_log(); }
  bool wait_log(const std::string& text) { return s.wait_log(text); }
};

TEST_F(StoppedDaemonInTmux, SendsUnderWayAcrossAStopAreShownByTheirOwnOutcomeNeverFailed) {
  s.start([&] { s.main_wallet_on_peer(2'000'000'000); });
  // The node takes each of the two transfers only 8 s after it is handed over.
  auto held = vorn_json::Value::array();
  for (int i = 0; i < 2; ++i) held.push(fields({{"method", "sendTransaction"}, {"delayMs", 8000}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", held}}));

  s.open("req", "Requests");
  s.link_start("wallet send Main " + kAddress + " 0.02", "agent");
  ASSERT_TRUE(h.wait_for("Recipient:   " + kAddress, kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("y");
  ASSERT_TRUE(h.wait_for("approving...")) << h.capture();
  // Another request waits for the human when the daemon goes.
  s.link_start("wallet send Main " + kAddress + " 0.03", "waiting");
  ASSERT_TRUE(h.wait_for(" 1 pending request", kLong)) << h.capture();

  s.open("wallets", "Main");
  h.literal("t");
  ASSERT_TRUE(h.wait_for("Transfer Funds")) << h.capture();
  h.literal(kAddress);
  h.keys("Tab");
  h.literal("0.061");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Review transaction details before confirming:")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Sending 0.061 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::seconds(2));

  const std::string out = h.out_dir().string();
  const std::string vorn = shell_quote(vorn_test::vorn_executable());
  h.run_in_window(vorn + " daemon --stop > " + out + "/stop.out 2>&1; echo $? > " + out + "/stop.rc");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "stop.rc", kLong)) << TmuxHarness::read_file(h.out_dir() / "stop.out");

  // The human's send: may have landed, never failed.
  ASSERT_TRUE(h.wait_for("May have landed: the connection to the daemon closed", kLong)) << h.capture();
  EXPECT_EQ(h.capture().find("Transfer failed"), std::string::npos) << h.capture();
  // The approval: not known, never "Failed to approve".
  ASSERT_TRUE(wait_log("Approval of request")) << activity_log();
  EXPECT_NE(activity_log().find("not known: look again once the daemon is back"), std::string::npos) << activity_log();
  EXPECT_EQ(activity_log().find("Failed to approve request"), std::string::npos) << activity_log();
  EXPECT_EQ(activity_log().find("send_failed"), std::string::npos) << activity_log();
  // The count read before the stop is not shown as if it were current.
  EXPECT_EQ(h.capture().find("pending request"), std::string::npos) << h.capture();

  // A new daemon: both transfers landed meanwhile, and the request says so once settled.
  std::this_thread::sleep_for(std::chrono::seconds(7));
  h.run_in_window(vorn + " daemon > " + out + "/daemon2.log 2>&1");
  ASSERT_TRUE(h.wait_for("Reconnected to the daemon", std::chrono::seconds(60))) << h.capture();
  EXPECT_EQ(s.balance(kAddress), 81'000'000u);
  // The human's send, whose answer never brought its signature, is the send
  // the daemon kept under the command the interface sent: said landed, with
  // its own signature, on the wallet's view and in the activity log; the
  // daemon's kept sends say how each ended by its own.
  const std::string own_landed =
      "Landed: transfer of 0.061 SOL to " + kAddress + ": the transfer that may have landed did land (signature ";
  ASSERT_TRUE(s.wait_read(own_landed, std::chrono::seconds(60))) << h.capture();
  ASSERT_TRUE(wait_log(own_landed)) << activity_log();
  const std::string log = activity_log();
  const std::size_t from = log.find(own_landed) + own_landed.size();
  const std::string own_signature = log.substr(from, log.find(')', from) - from);
  EXPECT_GE(own_signature.size(), 64u) << log;
  EXPECT_EQ(log.find("Not known"), std::string::npos) << log;
  EXPECT_TRUE(wait_log("Landed: the transfer that may have landed did land (signature ")) << activity_log();
  s.open("req", "Requests");
  // The approved send is the older of the two: at the bottom.
  h.literal("G");
  ASSERT_TRUE(h.wait_for("Amount:      0.02 SOL")) << h.capture();
  ASSERT_TRUE(h.wait_for("Result:      Succeeded", std::chrono::seconds(60))) << h.capture();
  // The agent's send is another transaction than the one the human's is said by.
  std::string agents_signature;
  const vorn_json::Value requests = s.daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}});
  for (const auto& r : requests.items()) {
    const auto* description = r.find("description");
    const auto* signature = r.find("tx_signature");
    if (description && description->is_string() && description->as_string().starts_with("Send 0.02 SOL") &&
        signature && signature->is_string())
      agents_signature = signature->as_string();
  }
  EXPECT_FALSE(agents_signature.empty());
  EXPECT_NE(agents_signature, own_signature);
  h.literal("q");
}

}  // namespace
}  // namespace stopped_daemon_tmux_test
