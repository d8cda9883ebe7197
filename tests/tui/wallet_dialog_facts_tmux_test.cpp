// The Wallets tab's dialogs show only their own wallet's facts, in tmux beside
// a real daemon and the litesvm peer: the Receive dialog opened for a wallet
// another client deletes closes saying so (never showing the address of the
// wallet that took its row), and a transfer's review names no balance of the
// wallet another refresh read meanwhile. Balances come from the peer.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "../support/wallet_delete_as_shown.hpp"
#include "peer_session.hpp"

namespace wallet_dialog_facts_tmux_test {
namespace {

using vorn_test::fields;
using vorn_test::PeerSession;
using vorn_test::text_field;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

struct WalletDialogsInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};
  struct Made {
    std::string id, address;
  };
  std::map<std::string, Made> made;

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // Cleartext wallets on the peer's chain, in the order given (the list shows
  // the newest first), each with its lamports and its refresh interval.
  struct Wanted {
    std::string name;
    std::uint64_t lamports;
    std::uint64_t refresh_secs;
  };
  void start(const std::vector<Wanted>& wallets) {
    s.start([&] {
      s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
      for (const auto& w : wallets) {
        const auto created = s.daemon(Action{Action::WalletCreate{w.name, std::nullopt, "solana"}});
        made[w.name] = {text_field(created, "id"), text_field(created, "address")};
        s.daemon(Action{Action::WalletUpdateSettings{made[w.name].id, "devnet", std::nullopt, w.refresh_secs}});
        s.peer("airdrop", fields({{"address", made[w.name].address}, {"lamports", w.lamports}}));
      }
    });
    s.open("wallets", wallets.front().name);
  }
};

// Victim lies right above Keep in the list: once Victim is gone, its row
// number names Keep. Main's refresh every 2 s reads the list again.
TEST_F(WalletDialogsInTmux, TheReceiveDialogOfAWalletDeletedElsewhereClosesAndNeverShowsAnother) {
  ASSERT_NO_FATAL_FAILURE(start({{"Main", 1'000'000'000, 2}, {"Keep", 1'000'000'000, 0}, {"Victim", 1'000'000'000, 0}}));
  ASSERT_NO_FATAL_FAILURE(s.select_wallet("Victim"));
  h.literal("r");
  ASSERT_TRUE(h.wait_for("Victim (SOL)")) << h.capture();
  ASSERT_TRUE(s.wait_read(made["Victim"].address)) << h.capture();
  s.daemon(vorn_test::wallet_delete_as_shown([&](Action a) { return s.daemon(std::move(a)); }, made["Victim"].id));
  // From the deletion on, no screen shows Keep's address in a Receive dialog.
  bool other_shown = false;
  const bool closed = h.wait_screen(
      [&](const std::string& screen) {
        if (screen.find("Keep (SOL)") != std::string::npos) other_shown = true;
        return screen.find("Share this address") == std::string::npos;
      },
      PeerSession::kLong);
  EXPECT_TRUE(closed) << h.capture();
  EXPECT_FALSE(other_shown) << "the dialog showed another wallet:\n" << h.capture();
  EXPECT_TRUE(s.wait_read("Wallet \"Victim\" was deleted elsewhere", 5s)) << h.capture();
}

// Other refreshes every second while the review of a transfer from Src is
// open: the review's line never reads Other's balance.
TEST_F(WalletDialogsInTmux, ATransferReviewNamesNoBalanceOfAnotherWalletsRefresh) {
  ASSERT_NO_FATAL_FAILURE(start({{"Src", 5'000'000'000, 0}, {"Other", 3'000'000'000, 1}}));
  ASSERT_TRUE(s.wait_log("Balance refreshed on devnet: 3000000000 lamports")) << s.activity_log();
  ASSERT_NO_FATAL_FAILURE(s.select_wallet("Src"));
  h.literal("t");
  ASSERT_TRUE(h.wait_for("[Enter] Continue")) << h.capture();
  h.literal(kRecipient);
  h.keys("Tab");
  h.literal("0.1");
  ASSERT_TRUE(h.wait_for("> 0.1 SOL")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Review transaction details before confirming:")) << h.capture();
  ASSERT_TRUE(h.wait_for("From: Src")) << h.capture();
  // Other refreshes at least twice while the review stays open.
  const auto refreshes = [&] {
    const std::string log = s.activity_log();
    std::size_t n = 0;
    for (auto at = log.find("3000000000 lamports"); at != std::string::npos; at = log.find("3000000000 lamports", at + 1))
      ++n;
    return n;
  };
  const std::size_t before = refreshes();
  bool other_shown = false;
  h.wait_screen(
      [&](const std::string& screen) {
        if (screen.find("Balance: 3 SOL") != std::string::npos) other_shown = true;
        return refreshes() >= before + 2;
      },
      PeerSession::kLong);
  std::this_thread::sleep_for(500ms);  // the last refresh's answer drawn
  if (h.capture().find("Balance: 3 SOL") != std::string::npos) other_shown = true;
  EXPECT_GE(refreshes(), before + 2) << s.activity_log();
  EXPECT_FALSE(other_shown) << h.capture();
  EXPECT_TRUE(h.wait_for("From: Src")) << "the review stays open:\n" << h.capture();
  h.keys("Escape");
  EXPECT_EQ(s.balance(kRecipient), 0u);
}

}  // namespace
}  // namespace wallet_dialog_facts_tmux_test
