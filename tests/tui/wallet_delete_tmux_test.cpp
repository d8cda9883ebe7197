// `vorn tui` in tmux beside a real daemon and the litesvm peer: the delete
// question shows what the wallet holds, read through the daemon as it opens,
// and a wallet that holds anything is deleted only once its name was typed
// under it, at every size. An empty wallet funded while its question is open
// stays when the question is answered, and the question then shows what it
// holds now and asks for the name. What happened is read from the daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peer_session.hpp"

namespace wallet_delete_tmux_test {
namespace {

using vorn_test::fields;
using vorn_test::PeerSession;
using vorn_test::text_field;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;
using namespace std::chrono_literals;

struct WalletDeleteInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }

  // A cleartext wallet on the peer's chain holding `lamports` there; its address.
  std::string wallet_on_peer(const std::string& name, std::uint64_t lamports) {
    s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
    const auto created = s.daemon(Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    const std::string id = text_field(created, "id");
    s.daemon(Action{Action::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
    const std::string address = text_field(created, "address");
    if (lamports > 0) s.peer("airdrop", fields({{"address", address}, {"lamports", lamports}}));
    return address;
  }

  bool wallet_exists(const std::string& name) {
    const auto wallets = s.daemon(Action{Action::WalletList{}});
    EXPECT_TRUE(wallets.is_array()) << vorn_json::to_compact(wallets);
    if (!wallets.is_array()) return false;
    for (const auto& w : wallets.items())
      if (const auto* n = w.find("name"); n != nullptr && n->is_string() && n->as_string() == name) return true;
    return false;
  }

  // Whether the screen, read as wait_read reads it, says each of `texts` now.
  void expect_in_view(const std::vector<std::string>& texts) {
    for (const auto& text : texts) EXPECT_TRUE(s.wait_read(text, 5s)) << text << "\n" << h.capture();
  }
};

TEST_F(WalletDeleteInTmux, AFundedWalletShowsWhatItHoldsAndGoesOnlyWithItsNameTypedAtEverySize) {
  std::string token_text;
  ASSERT_NO_FATAL_FAILURE(s.start([&] {
    wallet_on_peer("Rich", 1'500'000'000);
    const std::string main = wallet_on_peer("Main", 2'000'000'000);
    const std::string mint = text_field(s.peer("createMint", fields({{"decimals", 2}})), "mint");
    s.peer("mintTo", fields({{"mint", mint}, {"owner", main}, {"amount", 10'000}}));
  }));
  s.open("wallets", "Main");
  struct Case {
    int width, height;
    std::string wallet;
    std::vector<std::string> holds;  // what its question shows it holds
  };
  const std::vector<Case> cases = {
      {80, 24, "Main", {"Balance: 2.000000000 SOL", "Tokens: 100"}},
      {40, 10, "Rich", {"Balance: 1.500000000 SOL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.wallet);
    h.resize(120, 40);
    ASSERT_NO_FATAL_FAILURE(s.select_wallet(c.wallet));
    h.resize(c.width, c.height);
    h.literal("d");
    ASSERT_TRUE(s.wait_read("Type its name to delete it:")) << h.capture();
    // The question, what the wallet holds, the name's input and the keys, all in view.
    std::vector<std::string> in_view = {"Delete wallet \"" + c.wallet + "\"?", "[Enter] Yes, delete", "[Esc] Cancel"};
    in_view.insert(in_view.end(), c.holds.begin(), c.holds.end());
    expect_in_view(in_view);
    EXPECT_EQ(h.capture().find("Balance: reading..."), std::string::npos) << h.capture();
    // Read, answered without the name: refused, said inside the question.
    std::this_thread::sleep_for(1500ms);
    h.keys("Enter");
    EXPECT_TRUE(s.wait_read("Nothing deleted: type its name \"" + c.wallet + "\" exactly to delete it", 5s))
        << h.capture();
    std::this_thread::sleep_for(1s);  // whatever a key had started would have been done by now
    EXPECT_TRUE(wallet_exists(c.wallet));
    // Its name typed, then answered: deleted.
    h.literal(c.wallet);
    h.keys("Enter");
    EXPECT_TRUE(h.wait_screen([&](const std::string&) { return !wallet_exists(c.wallet); }, PeerSession::kLong))
        << h.capture();
    EXPECT_TRUE(h.wait_gone("Confirm Delete")) << h.capture();
  }
}

TEST_F(WalletDeleteInTmux, AnEmptyWalletFundedWhileItsQuestionIsOpenStaysAndItsQuestionAsksForTheName) {
  std::string address;
  ASSERT_NO_FATAL_FAILURE(s.start([&] { address = wallet_on_peer("Empty", 0); }, 80, 24));
  s.open("wallets", "Empty");
  ASSERT_NO_FATAL_FAILURE(s.select_wallet("Empty"));
  h.literal("d");
  ASSERT_TRUE(s.wait_read("Balance: 0.000000000 SOL")) << h.capture();
  EXPECT_EQ(h.capture().find("Type its name"), std::string::npos) << "an empty wallet asks for no name\n" << h.capture();
  s.peer("airdrop", fields({{"address", address}, {"lamports", 1'000'000'000}}));
  std::this_thread::sleep_for(1500ms);
  h.keys("Enter");
  // Nothing deleted; the question is back on what the wallet holds now.
  expect_in_view({"Nothing deleted: what it holds changed. Read it, then type its name.", "Balance: 1.000000000 SOL",
                  "Type its name to delete it:", "[Enter] Yes, delete"});
  EXPECT_TRUE(wallet_exists("Empty"));
  EXPECT_EQ(s.balance(address), 1'000'000'000u);
  // Read again, its name typed: deleted.
  std::this_thread::sleep_for(1500ms);
  h.literal("Empty");
  h.keys("Enter");
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return !wallet_exists("Empty"); }, PeerSession::kLong))
      << h.capture();
}

}  // namespace
}  // namespace wallet_delete_tmux_test
