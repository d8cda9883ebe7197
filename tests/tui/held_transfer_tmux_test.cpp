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
  // The transfer dialog filled with 0.05 SOL to kAddress, up to its review.
  void review_the_transfer() {
    h.literal("t");
    ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
    h.literal(kAddress);
    h.keys("Tab");
    h.literal("0.05");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Amount: 0.05 SOL")) << h.capture();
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

}  // namespace
}  // namespace held_transfer_tmux_test
