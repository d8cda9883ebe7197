// The screen never waits for slow work: with a swap quote, a key-file download
// and the unlock that follows it all held up by a local server that accepts and
// never answers, `vorn tui` (tmux, real daemon) still draws what arrives and an
// agent's request is approved.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "json/parse.hpp"
#include "peer_session.hpp"

namespace pending_work_tmux_test {
namespace {

using vorn_test::PeerSession;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;
using Action = zere_zover::DaemonAction;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kLong = std::chrono::seconds(30);
const std::string kKeyText = "the vault's key file, long enough";
const std::string kAddress = "9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM";

// A server that takes every connection and never says a word. It is both the
// HTTPS proxy (the swap services are reached through it) and the key file's
// host. `<file>` gets its port; `<file>.open` the connections still open, each
// named by its first line ("CONNECT host:443 ...") or "tls" for a direct TLS
// hello. It ends with the session, when its standard input closes.
const std::string kSilentServer = R"JS(
const net = require('node:net'), fs = require('node:fs');
const file = process.argv[1];
const open = new Map();
let next = 0;
const record = () => fs.writeFileSync(file + '.open', JSON.stringify([...open.values()]));
const server = net.createServer((c) => {
  const id = next++;
  open.set(id, 'unread');
  record();
  c.once('data', (d) => {
    const text = d.toString('latin1');
    open.set(id, text.startsWith('CONNECT') ? text.split('\r\n')[0] : 'tls');
    record();
  });
  c.on('error', () => {});
  c.on('close', () => { open.delete(id); record(); });
});
server.listen(0, '127.0.0.1', () => fs.writeFileSync(file, String(server.address().port)));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)JS";

struct PendingWorkInTmux : ::testing::Test {
  TmuxHarness h;
  PeerSession s{h};  // for its palette; the daemon and the interface start here without the chain peer
  std::string out;

  void SetUp() override {
    if (!vorn_test::peer_tools_ready()) GTEST_SKIP() << "tmux, node or network namespaces not available";
    out = h.out_dir().string();
  }
  // The connections the silent server holds open right now.
  std::vector<std::string> held() const {
    auto v = vorn_json::parse(TmuxHarness::read_file(h.out_dir() / "silent.open"));
    std::vector<std::string> names;
    if (!v || !v->is_array()) return names;
    for (const auto& item : v->items()) {
      if (item.is_string()) names.push_back(item.as_string());
    }
    return names;
  }
  bool holds(const std::string& part) const {
    const auto names = held();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
  }
};

TEST_F(PendingWorkInTmux, AnAgentRequestIsApprovedWhileAQuoteADownloadAndAnUnlockWait) {
  const std::string silent = out + "/silent";
  const std::string script = "sleep 100000 | node -e " + shell_quote(kSilentServer) + " " + shell_quote(silent) +
                             " & while [ ! -s " + silent + " ]; do sleep 0.05; done; export https_proxy=http://127.0.0.1:$(cat " +
                             silent + "); export HTTPS_PROXY=$https_proxy; " + shell_quote(kVorn) + " daemon > " + out +
                             "/daemon.log 2>&1 & while [ ! -e " + out + "/go ]; do sleep 0.05; done; exec " +
                             shell_quote(kVorn) + " tui 2> " + out + "/stderr";
  ASSERT_TRUE(h.start(script, 140, 40));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "silent", kLong)) << h.capture();
  const auto sock = s.socket();
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock); }, kLong));
  const std::string key_url = "https://127.0.0.1:" + TmuxHarness::read_file(h.out_dir() / "silent") + "/key";

  // Vault, protected by a key file on the silent host.
  auto created = s.daemon(Action{Action::WalletCreate{"Vault", kKeyText, "solana"}});
  ASSERT_TRUE(created.find("id"));
  const std::string id = created.find("id")->as_string();
  s.daemon(Action{Action::WalletChangeProtection{id, kKeyText, kKeyText, "keyfile", key_url}});
  std::ofstream(h.out_dir() / "go") << "go";
  ASSERT_TRUE(h.wait_for("Explorer", kLong)) << h.capture();

  // A swap quote: the swap services are behind the silent proxy.
  s.open("wallets", "Vault");
  h.literal("s");
  ASSERT_TRUE(h.wait_for("USDC")) << h.capture();
  h.keys("Down");
  h.keys("Down");
  h.literal("0.1");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Fetching swap quote...")) << h.capture();
  // The form holds the keyboard; leaving it drops the quote's answer, not the asking.
  h.keys("Escape");
  ASSERT_TRUE(h.wait_gone("From Token")) << h.capture();

  // A key for Vault: the wizard reads its key file, then unlocks it with it.
  s.open("keys", "No SLKs created yet.");
  h.literal("n");
  ASSERT_TRUE(h.wait_for("Create SLK - Step 1/7: Name")) << h.capture();
  h.literal("kf");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("] Vault")) << h.capture();
  h.keys("Down");
  h.literal(" ");
  ASSERT_TRUE(h.wait_for("(1 wallets)")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Step 3/7: Permissions")) << h.capture();
  // Read-only: the steps that do not apply are passed by, the others keep what they offer.
  for (int step = 0; step < 4 && !h.wait_for("Step 7/7: Confirm", std::chrono::milliseconds(500)); ++step) {
    h.keys("Enter");
  }
  ASSERT_TRUE(h.wait_for("Step 7/7: Confirm")) << h.capture();
  h.keys("Enter");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return holds("tls") || holds("CONNECT 127.0.0.1"); }))
      << "the key file is being fetched\n" << h.capture();

  // An agent asks; the request is drawn and approved while both still wait.
  s.open("req", "Requests");
  h.run_in_window(shell_quote(kVorn) + " link address-book add Ann " + kAddress + " > " + out + "/ann.out 2>&1; echo $? > " +
                  out + "/ann.rc");
  ASSERT_TRUE(h.wait_for("Name:        Ann", kLong)) << h.capture();
  vorn_test::read_shown_request();
  h.literal("y");
  ASSERT_TRUE(h.wait_for("Request approved")) << h.capture();
  ASSERT_TRUE(h.wait_file(h.out_dir() / "ann.rc", kLong));
  EXPECT_EQ(TmuxHarness::read_file(h.out_dir() / "ann.rc"), "0") << TmuxHarness::read_file(h.out_dir() / "ann.out");
  const auto still = held();
  std::string names;
  for (const auto& n : still) names += n + "\n";
  EXPECT_TRUE(holds("jup.ag") || holds("raydium")) << "the quote still waits:\n" << names;
  EXPECT_TRUE(holds("tls") || holds("CONNECT 127.0.0.1")) << "the key file download still waits:\n" << names;

}

}  // namespace

}  // namespace pending_work_tmux_test
