// `vorn tui` in tmux with a real daemon whose chain is a local server that
// accepts and never answers. An approved send hangs there; meanwhile a new
// request is drawn, a denial reaches its agent, and the hanging row says what
// is on its way. Long work shows a spinner with its seconds. And, against the
// litesvm peer, an approval whose execution failed is marked as a failure.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "peer_session.hpp"

namespace slow_chain_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(30);
constexpr auto kPrompt = std::chrono::seconds(2);
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// Takes every connection and never says a word; `<file>` gets its port. It
// ends with the session, when its standard input closes.
const std::string kSilentServer = R"JS(
const net = require('node:net'), fs = require('node:fs');
const server = net.createServer((c) => { c.on('error', () => {}); });
server.listen(0, '127.0.0.1', () => fs.writeFileSync(process.argv[1], String(server.address().port)));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)JS";

struct SlowChainInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};  // for its daemon calls and palette
  std::string out;

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
    out = h.out_dir().string();
  }

  // The daemon with wallet Main on a chain that never answers (its balance
  // refreshed every `auto_refresh_secs`, 0: never), then the interface, whose
  // swap services are reached through the same silent server.
  void start(std::uint64_t auto_refresh_secs = 0) {
    const std::string silent = out + "/silent";
    const std::string script = "sleep 100000 | node -e " + shell_quote(kSilentServer) + " " + shell_quote(silent) +
                               " & " + shell_quote(kVorn) + " daemon > " + out + "/daemon.log 2>&1 & while [ ! -e " +
                               out + "/go ]; do sleep 0.05; done; export https_proxy=http://127.0.0.1:$(cat " + silent +
                               "); exec " + shell_quote(kVorn) + " tui 2> " + out + "/stderr";
    ASSERT_TRUE(h.start(script, 140, 40));
    ASSERT_TRUE(h.wait_file(h.out_dir() / "silent", kLong)) << h.capture();
    ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(s.socket()); }, kLong));
    const std::string chain = "http://127.0.0.1:" + TmuxHarness::read_file(h.out_dir() / "silent");
    s.daemon(Action{Action::UpdateRpcOverrides{chain, std::nullopt, std::nullopt}});
    auto created = s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}});
    ASSERT_TRUE(created.find("id") != nullptr);
    s.daemon(Action{Action::WalletUpdateSettings{created.find("id")->as_string(), "devnet", std::nullopt,
                                                 auto_refresh_secs}});
    std::ofstream(h.out_dir() / "go") << "go";
    ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  }
};

TEST_F(SlowChainInTmux, AnApprovalThatHangsHoldsUpNeitherANewRequestNorADenial) {
  start();
  s.open("req", "Requests");
  s.link_start("wallet send Main " + kAddress + " 0.1", "send");
  ASSERT_TRUE(h.wait_for("Recipient:   " + kAddress, kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("y");
  // Time for the approval to reach the daemon and its transfer the chain, which holds it.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // A request that arrives meanwhile is drawn at once, and denied at once.
  s.link_start("address-book add Ann " + kAddress, "ann");
  ASSERT_TRUE(h.wait_for("Name:        Ann", kPrompt)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "ann.rc", kPrompt)) << "the denial waited behind the approval\n"
                                                            << h.capture();
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "ann.out").find("Request denied by user"), std::string::npos);
  EXPECT_TRUE(h.wait_for("Status:      DENIED", kPrompt)) << h.capture();

  // The hanging approval says it is on its way, no longer counts as waiting,
  // and a second key on it says why it does nothing.
  h.literal("G");
  ASSERT_TRUE(h.wait_for("Recipient:   " + kAddress)) << h.capture();
  EXPECT_TRUE(h.wait_for("approving...")) << h.capture();
  EXPECT_EQ(h.capture().find("pending request"), std::string::npos) << h.capture();
  h.literal("n");
  EXPECT_TRUE(h.wait_for("Request already being approved: wait for its outcome")) << h.capture();
  EXPECT_TRUE(h.wait_for("approving...")) << h.capture();
  EXPECT_FALSE(std::filesystem::exists(h.out_dir() / "send.rc")) << "the chain never answered, yet:\n"
                                                                 << TmuxHarness::read_file(h.out_dir() / "send.out");
  h.literal("q");
}

std::size_t count_of(const std::string& screen, const std::string& text) {
  std::size_t n = 0;
  for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
  return n;
}

// Nine approved sends hang on the chain and the wallet's balance is refreshed
// every 2 s (each refresh hangs too): a denial still reaches its agent at
// once, and every row says what is on its way.
TEST_F(SlowChainInTmux, NineHangingApprovalsAndAutoRefreshHoldUpNoDenial) {
  start(2);
  s.open("req", "Requests");
  for (int i = 0; i < 9; ++i) s.link_start("wallet send Main " + kAddress + " 0.00" + std::to_string(i + 1), "send" + std::to_string(i));
  ASSERT_TRUE(h.wait_for("/9 [FOLLOW])", kLong)) << h.capture();
  // The first one drawn keeps its place as the others arrive: to the top by hand.
  h.literal("g");
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(h.wait_for("(" + std::to_string(i + 1) + "/9)")) << h.capture();
    vorn_test::read_shown_request();  // each, moved to by j, is read before it is decided
    h.literal("y");
    // Each decision went out at once: its row says "approving...", none waits queued.
    ASSERT_TRUE(h.wait_screen([&](const std::string& screen) { return count_of(screen, "approving...") == std::size_t(i) + 1; }))
        << i << "\n" << h.capture();
    if (i < 8) h.literal("j");
  }
  EXPECT_EQ(h.capture().find("queued"), std::string::npos) << h.capture();
  // The automatic refreshes pile up meanwhile on a link that queues them.
  std::this_thread::sleep_for(std::chrono::seconds(6));

  s.link_start("address-book add Ann " + kAddress, "ann");
  ASSERT_TRUE(h.wait_for("/10)", kLong)) << h.capture();
  h.literal("g");
  ASSERT_TRUE(h.wait_for("Name:        Ann")) << h.capture();
  vorn_test::read_shown_request();
  const auto denied_at = std::chrono::steady_clock::now();
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "ann.rc", std::chrono::seconds(5)))
      << "the denial waited behind the long actions\n" << h.capture();
  EXPECT_LT(std::chrono::steady_clock::now() - denied_at, std::chrono::seconds(5));
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "ann.out").find("Request denied by user"), std::string::npos);
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(std::filesystem::exists(h.out_dir() / ("send" + std::to_string(i) + ".rc"))) << "the chain never answered";
  }
  h.literal("q");
}

// A send waits on the chain and a swap quote on its service: each shows what
// it does and its seconds so far; Esc leaves the swap form and its wait.
TEST_F(SlowChainInTmux, LongWorkShowsASpinnerWithItsSecondsAndEscLeavesTheSwap) {
  start();
  s.open("wallets", "Main");
  h.literal("t");
  ASSERT_TRUE(h.wait_for("From: Main")) << h.capture();
  h.literal(kAddress);
  h.keys("Tab");
  h.literal("0.1");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 0.1 SOL")) << h.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the review read: a key may answer it
  h.keys("Enter");
  // Past the five seconds of its "Submitting" line, the dialog still says the
  // send is under way and offers nothing that looks like confirming or cancelling it.
  const std::regex sending(R"(Sending 0\.1 SOL\.\.\. ([6-9]|\d\d)s)");
  EXPECT_TRUE(h.wait_screen([&](const std::string& screen) { return std::regex_search(screen, sending); }, kLong))
      << h.capture();
  const std::string under_way = h.capture();
  EXPECT_NE(under_way.find("A transaction from this wallet is under way"), std::string::npos) << under_way;
  EXPECT_NE(under_way.find("[Esc] Close (the send goes on)"), std::string::npos) << under_way;
  EXPECT_EQ(under_way.find("Confirm"), std::string::npos) << under_way;
  EXPECT_EQ(under_way.find("Cancel"), std::string::npos) << under_way;
  // Esc leaves the dialog; the send goes on, and the status bar says so.
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("Transfer Under Way")) << h.capture();
  EXPECT_EQ(h.capture().find("Transfer Funds"), std::string::npos) << h.capture();
  EXPECT_TRUE(h.wait_screen([&](const std::string& screen) { return std::regex_search(screen, sending); }))
      << h.capture();

  h.literal("s");
  ASSERT_TRUE(h.wait_for("From Token")) << h.capture();
  h.keys("Tab");
  h.keys("Tab");
  h.literal("0.1");
  h.keys("Enter");
  const std::regex reading(R"(Fetching swap quote\.\.\. ([2-9]|\d\d)s)");
  EXPECT_TRUE(h.wait_screen([&](const std::string& screen) { return std::regex_search(screen, reading); }))
      << h.capture();
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("From Token")) << h.capture();
  EXPECT_TRUE(h.wait_gone("Fetching swap quote")) << "the form was left, its wait too\n" << h.capture();
  h.literal("q");
}

// A funded wallet whose chain then stops answering: the refresh gives back the
// stored figure, which is shown as the last known one, not current, and the
// log says the refresh failed and why; never "Balance refreshed".
TEST_F(SlowChainInTmux, ABalanceTheChainDidNotGiveIsShownAsNotCurrent) {
  std::string id;
  s.start([&] {
    auto created = s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}});
    ASSERT_TRUE(created.find("id") != nullptr);
    id = created.find("id")->as_string();
    s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
    s.daemon(Action{Action::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
    auto fields = vorn_json::Value::object();
    fields.set("address", created.find("address")->as_string());
    fields.set("lamports", std::uint64_t{20'000'000'000});
    s.peer("airdrop", fields);
  });
  s.open("wallets", "Main");
  h.literal("b");
  ASSERT_TRUE(h.wait_for("20.000000000 SOL", kLong)) << h.capture();
  EXPECT_EQ(h.capture().find("not current"), std::string::npos) << h.capture();

  // The chain falls silent.
  h.run_in_window("sleep 100000 | node -e " + shell_quote(kSilentServer) + " " + shell_quote(out + "/silent"));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "silent", kLong)) << h.capture();
  s.daemon(Action{Action::UpdateRpcOverrides{"http://127.0.0.1:" + TmuxHarness::read_file(h.out_dir() / "silent"),
                                             std::nullopt, std::nullopt}});
  const auto log = [&] { return TmuxHarness::read_file(h.root() / "data" / "vorn.log"); };
  const auto refreshed = count_of(log(), "Balance refreshed");
  h.literal("b");
  const std::regex stale(R"(20(\.0+)? SOL \(not current, read \d\d:\d\d:\d\d UTC\))");
  EXPECT_TRUE(h.wait_screen([&](const std::string& screen) { return std::regex_search(screen, stale); },
                            std::chrono::seconds(90)))
      << h.capture();
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return log().find("Balance refresh failed: the chain could not be read") != std::string::npos; }))
      << log();
  EXPECT_EQ(count_of(log(), "Balance refreshed"), refreshed) << log();
  h.literal("q");
}

// An approved send that the chain refuses (the wallet holds nothing) is marked
// as failed in the list, as its details say.
TEST_F(SlowChainInTmux, AnApprovalWhoseExecutionFailedIsMarkedAsAFailure) {
  s.start([&] {
    auto created = s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}});
    ASSERT_TRUE(created.find("id") != nullptr);
    s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
    s.daemon(Action{Action::WalletUpdateSettings{created.find("id")->as_string(), "devnet", std::nullopt,
                                                 std::uint64_t{0}}});
  });
  s.open("req", "Requests");
  s.link_start("wallet send Main " + kAddress + " 0.1", "send");
  ASSERT_TRUE(h.wait_for("Recipient:   " + kAddress, kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("y");
  auto [said, rc] = s.link_result("send");
  EXPECT_EQ(rc, "1") << said;
  ASSERT_TRUE(h.wait_for("Result:      Failed", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for("✗ wallet_send")) << h.capture();
  EXPECT_EQ(h.capture().find("✓ wallet_send"), std::string::npos) << h.capture();
  h.literal("q");
}

}  // namespace

}  // namespace slow_chain_tmux_test
