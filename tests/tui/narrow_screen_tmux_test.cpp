// 80 columns wide (tmux, real daemon, the litesvm peer as devnet): an amount is
// never cut inside its figure, a long error is wrapped whole, and every
// Settings row is reached.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "peer_session.hpp"
#include "../support/private_key_file.hpp"

namespace narrow_screen_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

constexpr auto kLong = PeerSession::kLong;
constexpr std::uint64_t kSol = 1'000'000'000;
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  if (f == nullptr || !f->is_string()) vorn_test::stop_test("no " + key);
  return f->as_string();
}

struct NarrowScreenInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};
  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
  }
  // The screen row that shows `text`, empty when none does.
  std::string row_with(const std::string& text) const {
    for (const auto& line : h.capture_lines()) {
      if (line.find(text) != std::string::npos) return line;
    }
    return {};
  }
};

TEST_F(NarrowScreenInTmux, TheBalanceAndAKeyFileErrorAreWhole) {
  const auto key = h.root() / "wallet.key";
  const std::string contents = "a key file with enough bytes";
  vorn_test::write_key_file(key, contents);
  s.start(
      [&] {
        auto created = s.daemon(Action{Action::WalletCreate{"Keyed", contents, "solana"}});
        const std::string id = text_field(created, "id");
        s.daemon(Action{Action::WalletChangeProtection{id, contents, contents, "keyfile", key.string()}});
        s.daemon(Action{Action::UpdateRpcOverrides{s.rpc_url(), std::nullopt, std::nullopt}});
        s.daemon(Action{Action::WalletUpdateSettings{id, "devnet", std::nullopt, std::uint64_t{0}}});
        auto fields = vorn_json::Value::object();
        fields.set("address", text_field(created, "address"));
        fields.set("lamports", 5 * kSol);
        s.peer("airdrop", fields);
      },
      80, 24);
  s.open("wallets", "Keyed");
  h.literal("g");
  ASSERT_TRUE(h.wait_for("> Keyed")) << h.capture();
  h.literal("b");
  // The balance cell: a whole amount with its unit, or an ellipsis; never a cut figure.
  static const std::regex whole(R"(( 5(\.0+)? SOL|…) *│\s*$)");
  EXPECT_TRUE(h.wait_screen([&](const std::string&) { return std::regex_search(row_with("> Keyed"), whole); }, kLong))
      << row_with("> Keyed") << "\n" << h.capture();

  // Without its file the wallet cannot sign: the error is too long for the line
  // (taller, so that the list's status line shows below the dialog).
  h.resize(80, 40);
  std::filesystem::remove(key);
  h.literal("t");
  ASSERT_TRUE(h.wait_for("From: Keyed")) << h.capture();
  h.literal(kAddress);
  h.keys("Tab");
  h.literal("0.1");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Amount: 0.1 SOL")) << h.capture();
  h.literal("y");
  ASSERT_TRUE(h.wait_for("Key file error: ", kLong)) << h.capture();
  // Wrapped over the status line's rows, the missing file's path is read whole.
  EXPECT_TRUE(h.wait_for(key.string())) << "the error is cut:\n" << h.capture();
  h.keys("Escape");
  h.literal("q");
}

// Every Settings row is reached and drawn with its keys, and an address typed
// into one is stored through the daemon.
TEST_F(NarrowScreenInTmux, EverySettingsRowIsReachedAndEditedWithItsKeysWhole) {
  s.start([] {}, 80, 24);
  s.open("settings", " Information (read-only) ");
  h.literal("gjjjjjjjj");
  ASSERT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  EXPECT_TRUE(h.wait_for("(Enter/Bksp)")) << h.capture();
  h.keys("Enter");
  h.literal(s.rpc_url());
  ASSERT_TRUE(h.wait_for("(Enter/Esc)")) << h.capture();
  h.keys("Enter");
  EXPECT_TRUE(h.wait_for("Settings saved", kLong)) << h.capture();
  EXPECT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  h.literal("G");
  EXPECT_TRUE(h.wait_for(">[Save Settings]")) << h.capture();
  h.literal("q");
}

}  // namespace

}  // namespace narrow_screen_tmux_test
