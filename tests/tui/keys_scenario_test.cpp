// A short-lived key made through the wizard in `vorn tui` (tmux, real daemon,
// litesvm peer as the chain), then used, spent, revoked, deleted and let expire
// with `vorn link`.
#include <gtest/gtest.h>

#include "daemon_call.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace keys_scenario_test {
namespace {

using vorn_test::TmuxHarness;
using vorn_test::shell_quote;
using Action = zere_zover::DaemonAction;
using vorn_test::daemon_call;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(30);
const std::string kRecipient = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// True only when tmux runs, a network namespace can be made with unshare -n, and node runs.
bool tmux_ready() {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null && node -v >/dev/null 2>&1",
                               &status);
  return status == 0;
}

struct KeysInTmux : ::testing::Test {
  TmuxHarness h;
  std::string out;
  void SetUp() override {
    if (!tmux_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
    // Every helper writes its files under this directory.
    out = h.out_dir().string();
  }
  // Runs `vorn link` with the harness environment; its output and exit status.
  std::pair<std::string, std::string> link(const std::string& args, const std::string& tag) {
    h.run_in_window(shell_quote(kVorn) + " link " + args + " > " + out + "/" + tag + ".out 2>&1; echo $? > " + out +
                    "/" + tag + ".rc");
    EXPECT_TRUE(h.wait_file(h.out_dir() / (tag + ".rc"), kLong)) << tag;
    return {TmuxHarness::read_file(h.out_dir() / (tag + ".out")), TmuxHarness::read_file(h.out_dir() / (tag + ".rc"))};
  }
  // Polls tmux's paste buffer until it looks like a token, then deletes the buffer. Without the
  // delete, the next call would see the old token at once.
  std::string copied_token() {
    std::string token;
    // The screen text passed in is ignored; the callback only rereads the buffer on each check.
    EXPECT_TRUE(h.wait_screen(
        [&](const std::string&) {
          token = vorn_test::run_capture(h.tmux("show-buffer") + " 2>/dev/null");
          return token.starts_with("slk_") || token.size() > 20;
        },
        kLong));
    (void)vorn_test::run_capture(h.tmux("delete-buffer") + " 2>/dev/null");
    return token;
  }
  // Name, the one wallet Main, the given switches (rows of the permission step),
  // then Enter on the permission step.
  void wizard_to_review(const std::string& name, const std::vector<int>& switch_rows) {
    h.literal("n");
    ASSERT_TRUE(h.wait_for("Create SLK - Step 1/7: Name")) << h.capture();
    h.literal(name);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Step 2/7: Scope")) << h.capture();
    ASSERT_TRUE(h.wait_for("] Main")) << h.capture();
    // The scope list's cursor starts above Main; Down reaches its row and the space selects it,
    // which the "(1 wallets)" check confirms.
    h.keys("Down");
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("(1 wallets)")) << h.capture();
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Step 3/7: Permissions")) << h.capture();
    int at = 0;
    for (int row : switch_rows) {
      for (; at < row; ++at) h.keys("Down");
      h.literal(" ");
    }
    h.keys("Enter");
  }
  // The password is the one Main was created with, so the confirm step can unlock the wallet to
  // issue the key.
  void finish_with_password() {
    ASSERT_TRUE(h.wait_for("Step 7/7: Confirm")) << h.capture();
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Wallet 1/1: Main")) << h.capture();
    h.literal("pw-main-1");
    h.keys("Enter");
  }
};

TEST_F(KeysInTmux, WizardKeySpendsWithinItsBudgetThenIsRevokedDeletedAndExpires) {
  const std::string peers = vorn_test::peers_dir();
  // node's standard input is held open by sleep, and it writes the RPC port to rpc.json. The
  // daemon starts in the background, and the TUI starts only when the go file exists, so the
  // wallet is created, pointed at the chain and funded before the TUI first loads.
  const std::string script = "sleep 100000 | node " + shell_quote(peers + "/rpc_server.js") + " > " + out +
                             "/rpc.json 2> " + out + "/rpc.err & " + shell_quote(kVorn) + " daemon > " + out +
                             "/daemon.log 2>&1 & while [ ! -e " + out + "/go ]; do sleep 0.05; done; exec " +
                             shell_quote(kVorn) + " tui 2> " + out + "/stderr";
  ASSERT_TRUE(h.start(script));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rpc.json", kLong)) << h.capture();
  const auto sock = h.sock_dir() / "vorn.sock";
  // The daemon is ready for calls only once its socket exists.
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock); }, kLong));
  auto port = vorn_json::parse(TmuxHarness::read_file(h.out_dir() / "rpc.json"));
  ASSERT_TRUE(port && port->find("port"));
  const std::string rpc_url = "http://127.0.0.1:" + std::to_string(port->find("port")->as_uint());

  // The password wallet Main on the local chain, funded.
  auto created = daemon_call(sock, Action{Action::WalletCreate{"Main", "pw-main-1", "solana"}});
  ASSERT_TRUE(created.find("id"));
  const std::string id = created.find("id")->as_string();
  // Points the wallet at the local chain; the nullopt fields are left as they were.
  daemon_call(sock, Action{Action::WalletUpdateSettings{id, std::nullopt, rpc_url, std::nullopt}});
  daemon_call(sock, Action{Action::WalletAirdrop{id, 2.0}});
  // Releases the shell loop, so the TUI starts on a wallet already funded.
  std::ofstream(h.out_dir() / "go") << "go";

  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  h.literal(" ");
  h.literal("keys");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("No SLKs created yet.")) << h.capture();

  // Key "ci": balance and send, SOL at 0.1 per transaction and 0.25 in all, 120 s.
  wizard_to_review("ci", {2});
  ASSERT_TRUE(h.wait_for("Step 4/7: Token Scope")) << h.capture();
  h.literal("a");
  ASSERT_TRUE(h.wait_for("Solana (native)")) << h.capture();
  h.keys("Enter");
  // The first field is the per-transaction limit of 0.1 and, after Tab, the total of 0.25.
  ASSERT_TRUE(h.wait_for("Set budget for SOL (native):")) << h.capture();
  h.literal("0.1");
  h.keys("Tab");
  h.literal("0.25");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Configured Tokens (1)")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 5/7: Limits")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 6/7: Duration")) << h.capture();
  // Five backspaces clear the duration field's default before 120 is typed, and "= 2 minutes"
  // shows that the value was read as seconds.
  for (int i = 0; i < 5; ++i) h.keys("BSpace");
  h.literal("120");
  ASSERT_TRUE(h.wait_for("= 2 minutes")) << h.capture();
  h.keys("Enter");
  finish_with_password();
  ASSERT_TRUE(h.wait_for("[ACTIVE ] ci", kLong)) << h.capture();

  h.literal("c");
  const std::string token = copied_token();
  ASSERT_FALSE(token.empty());
  ASSERT_TRUE(h.wait_for("(hidden)")) << h.capture();
  // The token is in the clipboard buffer but never drawn on the screen.
  EXPECT_EQ(h.capture().find(token), std::string::npos);

  const std::string send = "--json wallet send --slk " + token + " Main " + kRecipient + " ";
  // The budget in play: 0.1 plus 0.09 spends 0.19 of 0.25. A third 0.1 would reach 0.29, so it is
  // refused on the total. The 0.2 send is over the 0.1 per-transaction limit and fails with that
  // reason.
  auto [first, first_rc] = link(send + "0.1", "send1");
  EXPECT_EQ(first_rc, "0") << first;
  // Another amount: the same transfer again would be the same transaction on the chain.
  auto [second, second_rc] = link(send + "0.09", "send2");
  EXPECT_EQ(second_rc, "0") << second;
  auto [third, third_rc] = link(send + "0.1", "send3");
  EXPECT_EQ(third_rc, "1");
  EXPECT_NE(third.find("AMOUNT_EXCEEDS_BUDGET"), std::string::npos) << third;
  auto [big, big_rc] = link(send + "0.2", "send4");
  EXPECT_EQ(big_rc, "1");
  EXPECT_NE(big.find("AMOUNT_EXCEEDS_PER_TX"), std::string::npos) << big;

  // Revoke in the details, then the key is refused.
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("SLK: ci")) << h.capture();
  h.literal("r");
  ASSERT_TRUE(h.wait_for("Confirm Revoke")) << h.capture();
  // The TUI takes y only after the question has been on screen its reading time.
  vorn_test::read_shown_request();  // the question, read before it is answered
  h.literal("y");
  ASSERT_TRUE(h.wait_for("Status: REVOKED")) << h.capture();
  // A small send well inside every limit is still refused, so the refusal comes from the
  // revocation.
  auto [after, after_rc] = link(send + "0.01", "send5");
  EXPECT_EQ(after_rc, "1");
  EXPECT_NE(after.find("Revoked"), std::string::npos) << after;

  // Deleted with y.
  h.literal("d");
  ASSERT_TRUE(h.wait_for("Confirm Delete")) << h.capture();
  vorn_test::read_shown_request();  // the question, read before it is answered
  h.literal("y");
  ASSERT_TRUE(h.wait_for("No SLKs created yet.")) << h.capture();

  // A 5 s key expires on screen and at the daemon.
  wizard_to_review("short", {});
  ASSERT_TRUE(h.wait_for("Step 6/7: Duration")) << h.capture();
  for (int i = 0; i < 5; ++i) h.keys("BSpace");
  h.literal("5");
  h.keys("Enter");
  finish_with_password();
  ASSERT_TRUE(h.wait_for("] short", kLong)) << h.capture();
  h.literal("c");
  const std::string short_token = copied_token();
  // A 5-second key turns EXPIRED on screen within the wait, and the daemon then refuses even a
  // balance read with it.
  ASSERT_TRUE(h.wait_for("[EXPIRED] short", kLong)) << h.capture();
  auto [expired, expired_rc] = link("--json wallet balance --slk " + short_token + " Main", "balance");
  EXPECT_EQ(expired_rc, "1");
  EXPECT_NE(expired.find("Expired"), std::string::npos) << expired;

  // The token never reached the activity log.
  const auto log = TmuxHarness::read_file(h.root() / "data" / "vorn.log");
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find("pw-main-1"), std::string::npos);
  h.stop_daemon();
}

// What the wizard refuses at its step, and that the stored key is exactly what
// the review and the details show: read back from the daemon.
TEST_F(KeysInTmux, LimitsTheKeyWouldNotCarryAreRefusedAndTheStoredKeyIsWhatWasShown) {
  // No chain server is started here: the test only checks what the wizard accepts and what it
  // stores.
  const std::string script = shell_quote(kVorn) + " daemon > " + out + "/daemon.log 2>&1 & while [ ! -e " + out +
                             "/go ]; do sleep 0.05; done; exec " + shell_quote(kVorn) + " tui 2> " + out + "/stderr";
  ASSERT_TRUE(h.start(script));
  const auto sock = h.sock_dir() / "vorn.sock";
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock); }, kLong));
  daemon_call(sock, Action{Action::WalletCreate{"Main", "pw-main-1", "solana"}});
  std::ofstream(h.out_dir() / "go") << "go";
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();
  h.literal(" ");
  h.literal("keys");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("No SLKs created yet.")) << h.capture();

  // The wallet Main, full rights, all tokens.
  h.literal("n");
  ASSERT_TRUE(h.wait_for("Create SLK - Step 1/7: Name")) << h.capture();
  h.literal("lim");
  for (int i = 0; i < 3; ++i) h.keys("Tab");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 2/7: Scope")) << h.capture();
  ASSERT_TRUE(h.wait_for("] Main")) << h.capture();
  h.keys("Down");
  h.literal(" ");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 3/7: Permissions")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 4/7: Token Scope")) << h.capture();
  h.keys("Left");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 5/7: Limits")) << h.capture();
  // Three entries, one of them empty; the first entry that is not an address, abc, is the one
  // named.
  h.literal("abc,, def");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Not a Solana address: abc")) << h.capture();
  // Nine backspaces erase exactly the nine characters of "abc,, def".
  for (int i = 0; i < 9; ++i) h.keys("BSpace");
  // A trailing comma leaves an empty entry; the stored whitelist read back below holds only the
  // one address.
  h.literal(kRecipient + ",");
  h.keys("Down");
  // Both 0 and 70000 fall outside 1 to 10000 BPS. Each is erased by as many backspaces as it has
  // characters before the next is typed.
  for (const std::string typed : {"0", "70000"}) {
    h.literal(typed);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for("Max slippage must be 1 to 10000 BPS")) << typed << "\n" << h.capture();
    for (std::size_t i = 0; i < typed.size(); ++i) h.keys("BSpace");
  }
  // 300 BPS is 3.00%, as the confirm step spells out.
  h.literal("300");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 6/7: Duration")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 7/7: Confirm")) << h.capture();
  EXPECT_TRUE(h.wait_for("Whitelist:     " + kRecipient)) << h.capture();
  EXPECT_TRUE(h.wait_for("Max slippage:  300 BPS (3.00%)")) << h.capture();
  finish_with_password();
  ASSERT_TRUE(h.wait_for("] lim", kLong)) << h.capture();

  // The stored key, read back.
  auto keys = daemon_call(sock, Action{Action::SlkList{}});
  // The wizard made exactly one key, so item 0 is the one just created.
  ASSERT_TRUE(keys.is_array() && keys.items().size() == 1) << vorn_json::to_compact(keys);
  const auto& key = keys.items()[0];
  ASSERT_TRUE(key.find("constraints") && key.find("wallet_ids"));
  const auto& c = *key.find("constraints");
  EXPECT_EQ(vorn_json::to_compact(*c.find("whitelist")), "[\"" + kRecipient + "\"]");
  EXPECT_EQ(vorn_json::to_compact(*c.find("max_slippage_bps")), "300");
  EXPECT_EQ(key.find("wallet_ids")->items().size(), 1u);
  // The details say the same, the wallet by its name.
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("SLK: lim")) << h.capture();
  EXPECT_TRUE(h.wait_for("Wallets: Main")) << h.capture();
  EXPECT_TRUE(h.wait_for("Max slippage: 300 BPS")) << h.capture();
  EXPECT_TRUE(h.wait_for("Whitelist: " + kRecipient)) << h.capture();
  h.stop_daemon();
}

}  // namespace

}  // namespace keys_scenario_test
