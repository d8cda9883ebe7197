// `vorn tui` in tmux beside a real daemon and the litesvm peer: the terminal's
// delete question shows nothing of what the wallet holds and asks for no
// name, so a wallet that holds anything when it is answered stays, and the
// refusal says what it holds. What happened is read from the daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "peer_session.hpp"

namespace wallet_delete_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

TEST(WalletDeleteInTmux, AFundedWalletStaysWhenItsQuestionShowedNothingOfIt) {
  if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  TmuxHarness h;
  PeerSession s{h};
  ASSERT_NO_FATAL_FAILURE(s.start([&] { s.main_wallet_on_peer(2'000'000'000); }, 160, 40));
  ASSERT_NO_FATAL_FAILURE(s.open("wallets", "Main"));
  h.literal("d");
  ASSERT_TRUE(h.wait_for("Delete wallet \"Main\"?")) << h.capture();
  std::this_thread::sleep_for(1500ms);
  h.keys("Enter");
  EXPECT_TRUE(s.wait_read("Delete failed: Daemon error: Not deleted: wallet 'Main' holds 2.000000000 SOL, which its question did not show"))
      << h.capture();
  const auto wallets = s.daemon(Action{Action::WalletList{}});
  ASSERT_TRUE(wallets.is_array()) << vorn_json::to_compact(wallets);
  EXPECT_EQ(wallets.items().size(), 1u) << "the funded wallet stays";
}

}  // namespace
}  // namespace wallet_delete_tmux_test
