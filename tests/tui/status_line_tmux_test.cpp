// The status bar at 80x24 in tmux with a real daemon: a notice never covers the
// pending-request count and leaves no pieces of an earlier line; the Keys tab
// shows its own status, not the Wallets tab's.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "peer_session.hpp"

namespace status_line_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

constexpr auto kLong = PeerSession::kLong;
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";
const std::string kCount = " 1 pending request - [Space/Ctrl+p] Cmd to review ";

struct StatusLineInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // The status bar's one line: the second row from the bottom, borders off.
  // Whether the status bar names `keys` first, before the global ones.
  bool leads_with(const std::string& keys) const {
    const std::string row = status_row();
    const auto own = row.find(keys);
    return own != std::string::npos && row.find_first_not_of(' ') == own && own < row.find("[Space/");
  }
  std::string status_row() const {
    const auto lines = h.capture_lines();
    if (lines.size() < 2) return {};
    std::string row = lines[lines.size() - 2];
    const std::string bar = "│";
    if (row.starts_with(bar)) row.erase(0, bar.size());
    if (row.ends_with(bar)) row.erase(row.size() - bar.size());
    return row;
  }
};

TEST_F(StatusLineInTmux, ANoticeNeverCoversThePendingCountNorLeavesPieces) {
  s.start([&] { s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}}); }, 80, 24);
  s.open("req", "Requests");
  s.link_start("address-book add Ann " + kAddress, "ann");
  ASSERT_TRUE(h.wait_for("\"Ann\"", kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("n");
  s.link_result("ann");
  s.link_start("address-book add Ben " + kAddress, "ben");
  ASSERT_TRUE(h.wait_for("\"Ben\"", kLong)) << h.capture();
  ASSERT_TRUE(h.wait_for(kCount)) << h.capture();
  // Ann, decided already: the answer is a long notice while Ben waits.
  h.literal("j");
  ASSERT_TRUE(h.wait_for("Name:        Ann")) << h.capture();
  h.literal("n");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return status_row().starts_with(" Request already denied"); }))
      << h.capture();
  const std::string row = status_row();
  EXPECT_TRUE(row.ends_with(kCount)) << "the count is whole and last:\n[" << row << "]";
  EXPECT_NE(row.find("…"), std::string::npos) << "the notice is cut with an ellipsis:\n[" << row << "]";

  // Ben denied: no request waits; the notice and the hints share the line
  // without pieces of either.
  h.literal("k");
  ASSERT_TRUE(h.wait_for("Name:        Ben")) << h.capture();
  vorn_test::read_shown_request();  // moved to by k: read before it is decided
  h.literal("n");
  s.link_result("ben");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) {
    const std::string row = status_row();
    return row.starts_with(" Request denied ") && row.find("pending request") == std::string::npos;
  })) << h.capture();
  const std::string after = status_row();
  EXPECT_EQ(after.find("review"), std::string::npos) << "[" << after << "]";
  EXPECT_EQ(after.find("ew "), std::string::npos) << "[" << after << "]";
  h.literal("q");
}

TEST_F(StatusLineInTmux, TheKeysTabShowsItsOwnStatusNotTheWalletsTabs) {
  s.start([&] { s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}}); }, 120, 30);
  s.open("wallets", "Main");
  h.literal("c");
  ASSERT_TRUE(h.wait_for("[OK] Copied: ")) << h.capture();
  s.open("keys", "No SLKs created yet.");
  const std::string keys_tab = h.capture();
  EXPECT_EQ(keys_tab.find("Copied: "), std::string::npos) << "the Wallets tab's status shows on the Keys tab:\n"
                                                          << keys_tab;
  h.literal("q");
}

// The swap form: one focus, and its hint line and the status bar name the
// same keys, which are the keys that work where the focus is.
TEST_F(StatusLineInTmux, TheSwapFormsHintsAreTheBarsAndFollowItsFocus) {
  s.start([&] { s.daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}}); }, 160, 40);
  s.open("wallets", "Main");
  h.literal("s");
  ASSERT_TRUE(h.wait_for("From Token")) << h.capture();
  const std::regex idle_amount(R"(│> *│)");
  EXPECT_FALSE(std::regex_search(h.capture(), idle_amount)) << "the amount shows a typing mark without the focus:\n"
                                                            << h.capture();
  EXPECT_TRUE(h.wait_for("[Tab/↑↓] Fields  [←→] Select  [Enter] Quote  [Esc] Cancel")) << h.capture();
  EXPECT_TRUE(leads_with("[Tab/↑↓]Fields [←→]Select [Enter]Quote [Esc]Cancel")) << status_row();

  // Tab twice: the amount takes the digits and m is offered, not left and right.
  h.keys("Tab");
  h.keys("Tab");
  ASSERT_TRUE(h.wait_for("Amount [m] Max")) << h.capture();
  h.literal("0.5");
  EXPECT_TRUE(h.wait_for("> 0.5_")) << h.capture();
  EXPECT_TRUE(h.wait_for("[Tab/↑↓] Fields  [m] Max  [Enter] Quote  [Esc] Cancel")) << h.capture();
  EXPECT_TRUE(leads_with("[Tab/↑↓]Fields [m]Max [Enter]Quote [Esc]Cancel")) << status_row();
  h.keys("Escape");
  h.literal("q");
}

}  // namespace

}  // namespace status_line_tmux_test
