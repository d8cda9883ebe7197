// A DApp's session proposal on the DApps tab is decided only while what it
// grants is on screen, and the wallet chooser closes when what it was opened
// for goes: `vorn tui` in tmux beside a real daemon, a real DApp on a local
// relay, and the daemon's socket as a second client.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "daemon_call.hpp"
#include "json/write.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace dapps_in_view_tmux_test {
namespace {

using std::chrono::milliseconds;
using vorn_test::daemon_call;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(20);
constexpr milliseconds kRead{1500};  // well past the reading time

struct DappsInView : ::testing::Test {
  TmuxHarness h;
  std::string out;
  std::map<std::string, std::string> ids, addresses;  // by wallet name
  void SetUp() override {
    int status = 0;
    (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null && node -v >/dev/null 2>&1", &status);
    if (status != 0) GTEST_SKIP() << "tmux, node or network namespaces not available";
    out = h.out_dir().string();
  }
  ~DappsInView() override { std::ofstream(h.out_dir() / "stop") << "stop\n"; }
  std::filesystem::path sock() const { return h.sock_dir() / "vorn.sock"; }
  std::string dapp_file(const std::string& name) const {
    EXPECT_TRUE(h.wait_file(h.out_dir() / name, kLong)) << name << ": " << TmuxHarness::read_file(h.out_dir() / "node.log");
    return TmuxHarness::read_file(h.out_dir() / name);
  }
  // The daemon and the DApp in a window of their own, the wallets `names`,
  // then the interface at 80x24 on the DApps tab with the DApp's proposal as
  // its only row (paired through the daemon).
  void start(const std::vector<std::string>& names) {
    const std::string peers = vorn_test::peers_dir();
    const std::string dapp = "node --require " + shell_quote(peers + "/loopback_only.js") + " " +
                             shell_quote(peers + "/tui_dapp.js") + " " + out + " > " + out + "/node.log 2>&1 & " +
                             "while [ ! -s " + out + "/relay_url ]; do sleep 0.05; done; " +
                             "export VORN_WC_RELAY_URL=$(cat " + out +
                             "/relay_url) VORN_WC_PROJECT_ID=0123456789abcdef0123456789abcdef;";
    ASSERT_TRUE(h.start("while [ ! -e " + out + "/go ]; do sleep 0.05; done; exec " + shell_quote(kVorn) + " tui 2>> " +
                            out + "/stderr",
                        80, 24));
    h.run_in_window(dapp + " exec " + shell_quote(kVorn) + " daemon > " + out + "/daemon.log 2>&1");
    ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock()); }, kLong));
    for (const auto& name : names) {
      const auto created = daemon_call(sock(), Action{Action::WalletCreate{name, std::nullopt, "solana"}});
      ASSERT_TRUE(created.find("id") != nullptr && created.find("address") != nullptr);
      ids[name] = created.find("id")->as_string();
      addresses[name] = created.find("address")->as_string();
    }
    std::ofstream(h.out_dir() / "go") << "go";
    ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
    h.literal("gotodapps");
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(" DApps (WalletConnect) ")) << h.capture();
    daemon_call(sock(), Action{Action::WcConnect{dapp_file("uri")}});
    ASSERT_TRUE(h.wait_for("[PROPOSAL] Test DApp", kLong)) << h.capture();
  }
  // The screen's text without borders and blanks, so that wrapped words read whole.
  std::string solid() const {
    std::string t = h.capture();
    for (std::string_view cut : {"│", "┌", "┐", "└", "┘", "─"}) {
      for (auto at = t.find(cut); at != std::string::npos; at = t.find(cut)) t.erase(at, cut.size());
    }
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
    return t;
  }
  bool wait_read(std::string text) const {
    std::erase_if(text, [](char c) { return c == ' '; });
    return h.wait_screen([&](const std::string&) { return solid().find(text) != std::string::npos; });
  }
  // The wallet the open chooser marks, by its row on screen.
  std::string chosen() const {
    for (const auto& [name, address] : addresses) {
      if (h.capture().find("> " + name + " (") != std::string::npos) return name;
    }
    return {};
  }
};

// At 40x10 the proposal's row cannot show its DApp and URL whole: n two
// seconds later rejects nothing. Its wallet chooser takes the whole screen
// and shows the DApp, its URL and the chosen wallet (the last of six), and
// Enter 1.5 s after connects that wallet.
TEST_F(DappsInView, AtFortyByTenAProposalIsDecidedOnlyWithItsFactsOnScreen) {
  start({"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"});
  h.resize(40, 10);
  std::this_thread::sleep_for(milliseconds(2000));
  h.literal("n");
  std::this_thread::sleep_for(kRead);
  EXPECT_FALSE(std::filesystem::exists(h.out_dir() / "approval")) << TmuxHarness::read_file(h.out_dir() / "approval");

  h.literal("y");
  ASSERT_TRUE(wait_read("DApp: Test DApp")) << h.capture();
  EXPECT_TRUE(wait_read("URL: https://dapp.test")) << h.capture();
  h.literal("y");
  ASSERT_TRUE(wait_read("Choose a wallet to connect to Test DApp:")) << h.capture();
  std::string first, name;
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return !(first = chosen()).empty(); })) << h.capture();
  h.literal("k");  // up from the first: the last wallet, below the rows the chooser has
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return !(name = chosen()).empty() && name != first; }))
      << h.capture();
  EXPECT_TRUE(wait_read("Choose a wallet to connect to Test DApp:")) << h.capture();
  EXPECT_TRUE(wait_read("URL: https://dapp.test")) << h.capture();
  std::this_thread::sleep_for(kRead);
  h.keys("Enter");
  EXPECT_EQ(dapp_file("approval"), R"({"account":"solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1:)" + addresses[name] + R"("})");
}

// The chooser open at 80x24: its chosen wallet is deleted through another
// client, and Enter once it was read connects nothing, closing it and saying
// the wallet went; opened again, its proposal is approved through another
// client, and it closes at once saying so. Enter after that connects nothing more.
TEST_F(DappsInView, TheChooserWhoseWalletOrProposalWentClosesSayingSo) {
  start({"Alpha", "Beta"});
  const auto open_chooser = [&] {
    h.literal("y");
    ASSERT_TRUE(h.wait_for(" Session Proposal ")) << h.capture();
    h.literal("y");
    ASSERT_TRUE(h.wait_for("Choose a wallet to connect to Test DApp:")) << h.capture();
  };
  open_chooser();
  std::string first;
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return !(first = chosen()).empty(); })) << h.capture();
  // No chain answers here: a wallet whose holdings cannot be read goes with its name typed.
  daemon_call(sock(), Action{Action::WalletDelete{ids[first], std::nullopt, std::nullopt, first}});
  std::this_thread::sleep_for(kRead);
  h.keys("Enter");
  EXPECT_TRUE(wait_read("Nothing approved: the wallet chosen for Test DApp went")) << h.capture();
  EXPECT_TRUE(h.wait_gone("Choose a wallet to connect to")) << h.capture();
  EXPECT_FALSE(std::filesystem::exists(h.out_dir() / "approval")) << TmuxHarness::read_file(h.out_dir() / "approval");

  open_chooser();
  const std::string other = first == "Alpha" ? "Beta" : "Alpha";
  const auto proposals = daemon_call(sock(), Action{Action::WcProposalList{}});
  ASSERT_TRUE(proposals.is_array() && proposals.items().size() == 1u) << vorn_json::to_compact(proposals);
  const auto* id = proposals.items().front().find("proposal_id");
  ASSERT_TRUE(id != nullptr);
  daemon_call(sock(), Action{Action::WcApproveProposal{id->as_uint(), ids[other]}});
  EXPECT_EQ(dapp_file("approval"), R"({"account":"solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1:)" + addresses[other] + R"("})");
  EXPECT_TRUE(wait_read("Nothing approved: the proposal from Test DApp went")) << h.capture();
  EXPECT_TRUE(h.wait_gone("Choose a wallet to connect to")) << h.capture();
  h.keys("Enter");
  std::this_thread::sleep_for(kRead);
  EXPECT_EQ(h.capture().find("Approval failed"), std::string::npos) << h.capture();
}

}  // namespace

}  // namespace dapps_in_view_tmux_test
