// The Logs tab's copy through each clipboard, paste into the Contacts form, the
// Settings tab reaching the daemon, and a real DApp on the DApps tab: `vorn tui`
// in tmux with a real daemon.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "daemon_call.hpp"
#include "json/write.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace tmux_tabs_test {
namespace {

using vorn_test::TmuxHarness;
using vorn_test::daemon_call;
using vorn_test::shell_quote;
using Action = zere_zover::DaemonAction;

const std::string kVorn = vorn_test::vorn_executable();
constexpr auto kStartDeadline = std::chrono::seconds(20);

bool tools_ready(const std::string& extra = "") {
  int status = 0;
  (void)vorn_test::run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null" + extra, &status);
  return status == 0;
}

struct TabsInTmux : ::testing::Test {
  TmuxHarness h;
  void SetUp() override {
    if (!tools_ready()) GTEST_SKIP() << "tmux or network namespaces not available";
  }
  // `prelude` runs first in the same shell (it may export variables).
  void start_tui(const std::string& prelude, const std::string& env_changes) {
    const auto out = h.out_dir().string();
    const std::string script = prelude + " env " + env_changes + " " + shell_quote(kVorn) + " tui 2> " + out +
                               "/stderr; echo $? > " + out + "/rc; exec sleep 600";
    ASSERT_TRUE(h.start(script));
    ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();
  }
  void open(const std::string& query, const std::string& shown) {
    h.literal(" ");
    ASSERT_TRUE(h.wait_for("Command Palette")) << h.capture();
    h.literal(query);
    h.keys("Enter");
    ASSERT_TRUE(h.wait_for(shown)) << h.capture();
  }
  // The DApp and its relay run beside the interface, in the same private network;
  // the daemon started after this prelude uses that relay.
  std::string dapp_prelude() const {
    const auto out = h.out_dir().string();
    const std::string peers = vorn_test::peers_dir();
    return "node --require " + shell_quote(peers + "/loopback_only.js") + " " + shell_quote(peers + "/tui_dapp.js") +
           " " + out + " > " + out + "/node.log 2>&1 & " + "while [ ! -s " + out +
           "/relay_url ]; do sleep 0.05; done; " + "export VORN_WC_RELAY_URL=$(cat " + out +
           "/relay_url) VORN_WC_PROJECT_ID=0123456789abcdef0123456789abcdef;";
  }
  std::string dapp_file(const std::string& name) const {
    EXPECT_TRUE(h.wait_file(h.out_dir() / name, kStartDeadline))
        << name << ": " << TmuxHarness::read_file(h.out_dir() / "node.log")
        << TmuxHarness::read_file(h.out_dir() / "daemon.log") << h.capture();
    return TmuxHarness::read_file(h.out_dir() / name);
  }
  std::string activity_log() const { return TmuxHarness::read_file(h.root() / "data" / "vorn.log"); }
  bool wait_log(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (activity_log().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  }
};

TEST_F(TabsInTmux, CopyGoesThroughTheTerminalAndPasteSaysWhyItCannot) {
  start_tui("", "-u DISPLAY -u WAYLAND_DISPLAY");
  open("logs", " Detail [Human] [wrap] ");
  h.literal("g");  // the first entry: the start-up notice
  h.literal("c");
  ASSERT_TRUE(wait_log("Copied to clipboard: ")) << activity_log();
  std::string buffer;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((buffer = vorn_test::run_capture(h.tmux("show-buffer 2>/dev/null"))).empty() &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_NE(buffer.find("VORN TUI started. Waiting for requests..."), std::string::npos) << buffer;
  EXPECT_NE(buffer.find("Level:"), std::string::npos) << "the human-readable form: " << buffer;

  open("gcon", "No contacts saved.");
  h.literal("n");
  ASSERT_TRUE(h.wait_for("New Contact"));
  h.keys("C-v");
  EXPECT_TRUE(wait_log("Clipboard paste failed: the terminal clipboard cannot be read")) << activity_log();
}

TEST_F(TabsInTmux, CopyReachesTheXClipboardAndPastesIntoTheContactsForm) {
  if (!tools_ready(" && command -v Xvfb >/dev/null && command -v xclip >/dev/null")) GTEST_SKIP() << "no Xvfb/xclip";
  const auto out = h.out_dir().string();
  // A private X server inside the test's network namespace; it picks a free display.
  // It runs in the background of the window's shell, so it outlives tmux:
  // it is stopped when the test ends, however it ends.
  struct StopXServer {
    std::filesystem::path pid_file;
    ~StopXServer() {
      const std::string pid = TmuxHarness::read_file(pid_file);
      if (auto n = std::atoi(pid.c_str()); n > 0) ::kill(n, SIGTERM);
    }
  } stop_x{h.out_dir() / "xvfb.pid"};
  const std::string prelude = "Xvfb -displayfd 3 -nolisten tcp 3> " + out + "/display 2>/dev/null & " +
                              "echo $! > " + out + "/xvfb.pid; " +
                              "while [ ! -s " + out + "/display ]; do sleep 0.05; done; " +
                              "export DISPLAY=:$(cat " + out + "/display); echo \"$DISPLAY\" > " + out + "/x;";
  start_tui(prelude, "-u WAYLAND_DISPLAY");
  open("logs", " Detail [Human] [wrap] ");
  h.literal("g");  // the first entry: the start-up notice
  h.literal("r");  // copy the JSON form
  ASSERT_TRUE(h.wait_for(" Detail [JSON] [wrap] "));
  h.literal("c");
  ASSERT_TRUE(wait_log("Copied to clipboard: {")) << activity_log();
  const std::string display = TmuxHarness::read_file(h.out_dir() / "x");
  h.run_in_window("DISPLAY=" + display + " xclip -selection clipboard -out > " + out + "/clip; echo done > " + out + "/clip.done");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "clip.done", kStartDeadline));
  const std::string clip = TmuxHarness::read_file(h.out_dir() / "clip");
  EXPECT_NE(clip.find("\"message\": \"VORN TUI started. Waiting for requests...\""), std::string::npos) << clip;

  open("gcon", "No contacts saved.");
  h.literal("n");
  ASSERT_TRUE(h.wait_for("New Contact"));
  h.keys("C-v");
  EXPECT_TRUE(h.wait_for("VORN TUI started. Waiting for requests...\"")) << h.capture();
}

TEST_F(TabsInTmux, SettingsAreStoredAndReachTheDaemon) {
  start_tui("", "-u DISPLAY");
  open("settings", " Information (read-only) ");
  const auto out = h.out_dir().string();
  const auto db = (h.root() / "data" / "vorn.db").string();
  const auto stored_settings = [&db] {
    return vorn_test::run_capture("sqlite3 " + shell_quote(db) + " 'SELECT settings_json FROM app_config'");
  };
  // A relay registration the daemon stores while the interface runs.
  std::string with_relay = vorn_test::run_capture(
      "sqlite3 " + shell_quote(db) +
      " \"SELECT json_set(settings_json, '$.relay_enabled', json('true'), '$.relay_url', 'https://relay.test', "
      "'$.relay_code', 'code-7') FROM app_config\"");
  while (!with_relay.empty() && with_relay.back() == '\n') with_relay.pop_back();
  ASSERT_NE(with_relay.find("code-7"), std::string::npos) << with_relay;
  daemon_call(h.sock_dir() / "vorn.sock", Action{Action::UpdateSettings{with_relay, std::nullopt}});
  ASSERT_NE(stored_settings().find("\"relay_code\":\"code-7\""), std::string::npos) << stored_settings();

  h.keys("Enter");  // row 0: Hide Balances
  ASSERT_TRUE(h.wait_for("[ON (privacy)]")) << h.capture();
  ASSERT_TRUE(h.wait_for("Settings saved")) << h.capture();
  const std::string row = stored_settings();
  EXPECT_NE(row.find("\"hide_balance\":true"), std::string::npos) << row;
  EXPECT_NE(row.find("\"relay_enabled\":true"), std::string::npos) << row;
  EXPECT_NE(row.find("\"relay_url\":\"https://relay.test\""), std::string::npos) << row;
  EXPECT_NE(row.find("\"relay_code\":\"code-7\""), std::string::npos) << row;

  // Row 8, the devnet URL, reaches the daemon at once.
  h.literal("jjjjjjjj");
  ASSERT_TRUE(h.wait_for(">Devnet RPC")) << h.capture();
  h.keys("Enter");
  h.literal("  http://127.0.0.1:45678  ");
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("Devnet RPC: http://127.0.0.1:45678")) << h.capture();
  const std::string ask =
      "const s=require('net').connect(process.argv[1]);"
      "s.write(JSON.stringify({id:'s1',action:{type:'GetSettings'}})+'\\n');"
      "let b='';s.on('data',d=>{b+=d;if(b.includes('\\n')){process.stdout.write(b);s.end();}});";
  h.run_in_window("timeout 10 node -e " + shell_quote(ask) + " " + shell_quote((h.sock_dir() / "vorn.sock").string()) +
                  " > " + out + "/settings 2>&1; echo done > " + out + "/settings.done");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "settings.done", kStartDeadline));
  const std::string settings = TmuxHarness::read_file(h.out_dir() / "settings");
  EXPECT_NE(settings.find("\"devnet_rpc_url\":\"http://127.0.0.1:45678\""), std::string::npos) << settings;

  // Without a daemon nothing is called saved.
  const int daemon = h.daemon_pid();
  h.stop_daemon();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::kill(daemon, 0) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  h.literal("g");
  h.keys("Enter");
  EXPECT_TRUE(h.wait_for("Save failed: ")) << h.capture();
}

TEST_F(TabsInTmux, ADappIsPairedAndItsProposalRejected) {
  start_tui(dapp_prelude(), "-u DISPLAY");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "uri", kStartDeadline)) << TmuxHarness::read_file(h.out_dir() / "node.log");
  const std::string uri = TmuxHarness::read_file(h.out_dir() / "uri");
  open("pair", "Pair with DApp");
  h.literal(uri);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("[PROPOSAL] Test DApp", kStartDeadline)) << h.capture();
  EXPECT_TRUE(h.wait_for("[PROPOSED] Test DApp")) << h.capture();
  h.literal("j");  // from the pairing to the proposal
  vorn_test::read_shown_request();  // moved to by j: read before it is rejected
  h.literal("n");
  ASSERT_TRUE(h.wait_file(h.out_dir() / "approval", kStartDeadline)) << h.capture();
  EXPECT_NE(TmuxHarness::read_file(h.out_dir() / "approval").find("\"code\":5000"), std::string::npos)
      << TmuxHarness::read_file(h.out_dir() / "approval");
  EXPECT_TRUE(wait_log("WC: rejected proposal from Test DApp")) << activity_log();
  std::ofstream(h.out_dir() / "stop") << "stop\n";
}

TEST_F(TabsInTmux, ADappApprovedWithTheSecondWalletIsRefusedSigningStaysActiveAndIsDisconnected) {
  const auto out = h.out_dir().string();
  const std::string tui = "exec " + shell_quote(kVorn) + " tui 2>> " + out + "/stderr";
  // The daemon and the DApp run in a window of their own, as a daemon started
  // from another terminal would: quitting the interface does not hang them up.
  // The interface waits until the two wallets exist.
  ASSERT_TRUE(h.start("while [ ! -e " + out + "/go ]; do sleep 0.05; done; " + tui));
  h.run_in_window(dapp_prelude() + " exec " + shell_quote(kVorn) + " --log-level debug daemon > " + out +
                  "/daemon.log 2>&1");
  const auto sock = h.sock_dir() / "vorn.sock";
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return std::filesystem::exists(sock); }, kStartDeadline));
  std::map<std::string, std::string> addresses;
  for (const char* name : {"Alpha", "Beta"}) {
    const auto created = daemon_call(sock, Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    const auto* address = created.find("address");
    ASSERT_TRUE(address != nullptr && address->is_string());
    addresses[name] = address->as_string();
  }
  std::ofstream(h.out_dir() / "go") << "go";
  ASSERT_TRUE(h.wait_for("Explorer", kStartDeadline)) << h.capture();

  const std::string uri = dapp_file("uri");
  open("pair", "Pair with DApp");
  h.literal(uri);
  h.keys("Enter");
  ASSERT_TRUE(h.wait_for("[PROPOSAL] Test DApp", kStartDeadline)) << h.capture();
  h.literal("j");  // from the pairing to the proposal
  h.literal("y");
  ASSERT_TRUE(h.wait_for(" Session Proposal ")) << h.capture();
  h.literal("y");
  ASSERT_TRUE(h.wait_for("Choose a wallet to connect to Test DApp:")) << h.capture();
  h.literal("j");
  // The wallet on the second row of the picker, whichever the daemon lists second.
  std::string chosen;
  ASSERT_TRUE(h.wait_screen([&](const std::string&) {
    const auto lines = h.capture_lines();
    for (std::size_t i = 0; i + 3 < lines.size(); ++i) {
      if (lines[i].find("Choose a wallet to connect to Test DApp:") == std::string::npos) continue;
      for (const auto& [name, address] : addresses) {
        if (lines[i + 3].find("> " + name + " (") != std::string::npos) chosen = name;
      }
    }
    return !chosen.empty();
  })) << h.capture();
  vorn_test::read_shown_request();  // the proposal, moved to by j, is read before it is approved
  h.keys("Enter");
  EXPECT_EQ(dapp_file("approval"), R"({"account":"solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1:)" + addresses[chosen] + R"("})");
  ASSERT_TRUE(h.wait_for("[ACTIVE] Test DApp", kStartDeadline)) << h.capture();

  std::ofstream(h.out_dir() / "sign_1") << "sign\n";
  EXPECT_EQ(dapp_file("sign_result_1"), R"({"code":5000})");
  EXPECT_TRUE(wait_log("asked solana_signMessage: signing requests are not supported")) << activity_log();

  // A new interface lists the session the same daemon keeps.
  const int daemon_pid = h.daemon_pid();
  h.literal("q");
  ASSERT_TRUE(h.wait_screen([&](const std::string&) { return h.display("#{pane_dead}") == "1"; })) << h.capture();
  h.respawn(tui);
  ASSERT_TRUE(h.wait_for("Portfolio (2 wallets)", kStartDeadline)) << h.capture();  // the new one's Dashboard
  open("gotodapps", "[ACTIVE] Test DApp");
  EXPECT_EQ(h.daemon_pid(), daemon_pid);

  // The session still answers through the daemon: signing is refused as before.
  std::ofstream(h.out_dir() / "sign_2") << "sign\n";
  EXPECT_EQ(dapp_file("sign_result_2"), R"({"code":5000})");

  // d, y: the session leaves the list, the DApp hears the delete and the daemon forgets it.
  h.literal("d");
  ASSERT_TRUE(h.wait_for("┌ Disconnect")) << h.capture();
  EXPECT_NE(h.capture().find("Test DApp"), std::string::npos);
  vorn_test::read_shown_request();  // the question, read before it is answered
  h.literal("y");
  EXPECT_TRUE(h.wait_gone("[ACTIVE] Test DApp")) << h.capture();
  EXPECT_NE(dapp_file("deleted").find("\"code\":6000"), std::string::npos) << TmuxHarness::read_file(h.out_dir() / "deleted");
  EXPECT_TRUE(h.wait_screen([&](const std::string&) {
    const auto listed = daemon_call(sock, Action{Action::WcSessionList{}});
    return listed.is_array() && listed.items().empty();
  }, kStartDeadline)) << vorn_json::to_compact(daemon_call(sock, Action{Action::WcSessionList{}}));
  std::ofstream(h.out_dir() / "stop") << "stop\n";
}

}  // namespace

}  // namespace tmux_tabs_test
