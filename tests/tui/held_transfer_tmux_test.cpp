// `vorn tui` in tmux at 80x24 with a real daemon: a transfer that landed while
// the node did not confirm it is "May have landed"; the same transfer again is
// held by the daemon, its text whole in the review; leaving the review and the
// dialog forgets the hold, so the same transfer typed again is held again and
// nothing is paid twice.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "peer_session.hpp"

namespace held_transfer_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;

constexpr auto kLong = std::chrono::seconds(30);
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

using vorn_test::fields;

struct HeldTransferInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // The transfer dialog filled with `amount` SOL to kAddress, up to its review.
  void review_the_transfer(const std::string& amount = "0.05") {
    h.literal("t");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.literal(kAddress);
    h.keys("Tab");
    h.literal(amount);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Amount: " + amount + " SOL")) << h.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  }
};

TEST_F(HeldTransferInTmux, AHoldIsForgottenWithItsDialogAndTheSameTransferIsHeldAgain) {
  s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 80, 24);
  // The first transfer is on the chain at once; the node never confirms it in time.
  auto unconfirmed = vorn_json::Value::array();
  for (int i = 0; i < 2; ++i) unconfirmed.push(fields({{"method", "getSignatureStatuses"}, {"status", 503}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", unconfirmed}}));

  s.open("wallets", "Main");
  review_the_transfer();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("May have landed", kLong)) << h.capture();

  // The same again: held, the daemon's words inside the review.
  review_the_transfer();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Not sent: an earlier send", kLong)) << h.capture();
  // Said in the review, for as long as the hold stands.
  std::this_thread::sleep_for(std::chrono::seconds(11));
  const std::string held = h.capture();
  EXPECT_NE(held.find("Not sent: an earlier send"), std::string::npos) << held;
  EXPECT_NE(held.find("(signature"), std::string::npos) << held;
  EXPECT_NE(held.find("Amount: 0.05 SOL"), std::string::npos) << held;

  // Esc Esc, the same transfer typed again, one Enter on the review: held again.
  h.keys("Escape");
  ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
  h.keys("Escape");
  review_the_transfer();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Not sent: an earlier send", kLong)) << h.capture();
  EXPECT_EQ(h.capture().find("Transfer complete!"), std::string::npos) << h.capture();
  EXPECT_EQ(s.balance(kAddress), 50'000'000u);
  h.keys("Escape");
  h.keys("Escape");
  h.literal("q");
}

// The terminal's own wait for a transfer's answer runs out while the daemon
// keeps working: the node takes the transaction only after that wait. The
// terminal says it may have landed (no answer came in time, the daemon never
// left), then that it landed, by its own signature. The same transfer typed
// again shows the review, and Enter is held, naming that earlier send and how
// it ended; only the human's second Enter pays again.
TEST_F(HeldTransferInTmux, ARetypeAfterTheTerminalsWaitRanOutIsHeldNamingTheEarlierSend) {
  s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 80, 24, "VORN_TUI_REPLY_TIMEOUT_MS_FOR_TESTS=2000");
  auto late = vorn_json::Value::array();
  late.push(fields({{"method", "sendTransaction"}, {"delayMs", 5000}}));
  s.peer("faults", fields({{"route", "rpc"}, {"faults", late}}));

  s.open("wallets", "Main");
  review_the_transfer("0.061");
  h.keys("Enter");
  // Said at once, then by the send the daemon kept under the command, read at once.
  ASSERT_TRUE(s.wait_log("May have landed: transfer of 0.061 SOL to " + kAddress +
                         ": no answer about the transfer's outcome came from the daemon in time"))
      << s.activity_log();
  EXPECT_EQ(h.capture().find("connection to the daemon closed"), std::string::npos) << h.capture();
  EXPECT_EQ(h.capture().find("Transfer failed"), std::string::npos) << h.capture();
  EXPECT_EQ(h.capture().find("Daemon connection lost"), std::string::npos) << "the daemon never left:\n" << h.capture();
  // It lands; the terminal says so, and logs its end, by its own signature.
  ASSERT_TRUE(s.wait_read("Landed: transfer of 0.061 SOL to " + kAddress + ": the transfer that may have landed did land",
                          std::chrono::seconds(40)))
      << h.capture();
  const std::string landed = "Landed: the transfer that may have landed did land (signature ";
  ASSERT_TRUE(s.wait_log(landed)) << s.activity_log();
  EXPECT_EQ(s.balance(kAddress), 61'000'000u);
  const std::string log = s.activity_log();
  const std::size_t from = log.find(landed) + landed.size();
  const std::string earlier = log.substr(from, log.find(')', from) - from);
  ASSERT_GE(earlier.size(), 64u) << log;
  EXPECT_TRUE(s.wait_read(earlier)) << "on screen by its own signature:\n" << h.capture();
  const std::size_t sent = s.rpc_count("sendTransaction");

  // Typed again: the review, then held, naming the earlier send.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  review_the_transfer("0.061");
  h.keys("Enter");
  ASSERT_TRUE(s.wait_read("Not sent: an earlier send", kLong)) << h.capture();
  EXPECT_TRUE(s.wait_read(earlier)) << h.capture();
  EXPECT_TRUE(s.wait_read("landed")) << h.capture();
  EXPECT_TRUE(h.wait_for("Amount: 0.061 SOL")) << "the review stays:\n" << h.capture();
  EXPECT_EQ(s.rpc_count("sendTransaction"), sent);
  EXPECT_EQ(s.balance(kAddress), 61'000'000u);
  // Confirmed once read, it goes (on a newer blockhash, as a chain that moved on hands out).
  s.peer("expireBlockhash");
  vorn_test::read_shown_request();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Transfer complete!", kLong)) << h.capture();
  EXPECT_EQ(s.balance(kAddress), 122'000'000u);
  h.literal("q");
}

}  // namespace
}  // namespace held_transfer_tmux_test
