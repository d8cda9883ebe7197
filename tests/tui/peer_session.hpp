// `vorn tui` in tmux beside a real `vorn daemon` and the litesvm RPC peer, all
// three inside the harness's private network namespace. The test reaches the
// daemon through its socket file and the peer through a node client started in
// a window of the same namespace (the peer's port is not reachable from outside).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "daemon_call.hpp"
#include "tmux_harness.hpp"
#include "../support/checkout_paths.hpp"

namespace vorn_test {

// A JSON object of the members given, as the peer's controls and the daemon's actions take them.
inline vorn_json::Value fields(std::initializer_list<std::pair<const char*, vorn_json::Value>> list) {
  auto v = vorn_json::Value::object();
  for (const auto& [k, value] : list) v.set(k, value);
  return v;
}

// A text member of a daemon's or the peer's reply; a missing one fails the test.
inline std::string text_field(const vorn_json::Value& v, const std::string& key) {
  const auto* f = v.find(key);
  EXPECT_TRUE(f != nullptr && f->is_string()) << key << ": " << vorn_json::to_compact(v);
  return f != nullptr && f->is_string() ? f->as_string() : std::string();
}

inline bool peer_tools_ready() {
  int status = 0;
  (void)run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null && node -v >/dev/null 2>&1", &status);
  return status == 0;
}

class PeerSession {
 public:
  static constexpr auto kLong = std::chrono::seconds(30);

  explicit PeerSession(TmuxHarness& h) : h_(h) {}

  // Starts the peer and the daemon, waits for both, runs `before_tui` (set-up
  // through the daemon), then lets `vorn tui` start (with the shell words
  // `tui_env`, assignments, in its environment).
  template <class BeforeTui>
  void start(BeforeTui before_tui, int width = 120, int height = 40, const std::string& tui_env = "") {
    const std::string out = h_.out_dir().string();
    const std::string vorn = shell_quote(vorn_test::vorn_executable());
    const std::string script = "sleep 100000 | node " + shell_quote(std::string(vorn_test::peers_dir()) + "/rpc_server.js") +
                               " > " + out + "/rpc.json 2> " + out + "/rpc.err & " + vorn + " daemon > " + out +
                               "/daemon.log 2>&1 & while [ ! -e " + out + "/go ]; do sleep 0.05; done; exec env " + tui_env +
                               " " + vorn + " tui 2> " + out + "/stderr";
    ASSERT_TRUE(h_.start(script, width, height));
    ASSERT_TRUE(h_.wait_file(h_.out_dir() / "rpc.json", kLong)) << h_.capture();
    ASSERT_TRUE(h_.wait_screen([&](const std::string&) { return std::filesystem::exists(socket()); }, kLong));
    auto port = vorn_json::parse(TmuxHarness::read_file(h_.out_dir() / "rpc.json"));
    ASSERT_TRUE(port && port->find("port"));
    port_ = port->find("port")->as_uint();
    before_tui();
    std::ofstream(h_.out_dir() / "go") << "go";
    ASSERT_TRUE(h_.wait_for("Explorer", kLong)) << h_.capture();
  }

  // A cleartext wallet "Main" on devnet, which is the peer's chain, funded
  // with `lamports` there: for `start`'s set-up.
  void main_wallet_on_peer(std::uint64_t lamports) {
    using Action = zere_zover::DaemonAction;
    auto created = daemon(Action{Action::WalletCreate{"Main", std::nullopt, "solana"}});
    ASSERT_TRUE(created.find("id") != nullptr);
    daemon(Action{Action::UpdateRpcOverrides{rpc_url(), std::nullopt, std::nullopt}});
    daemon(Action{Action::WalletUpdateSettings{created.find("id")->as_string(), "devnet", std::nullopt, std::uint64_t{0}}});
    peer("airdrop", fields({{"address", created.find("address")->as_string()}, {"lamports", lamports}}));
  }

  // The activity log the interface writes, and a wait for a text in it.
  std::string activity_log() const { return TmuxHarness::read_file(h_.root() / "data" / "vorn.log"); }
  bool wait_log(const std::string& text, std::chrono::milliseconds deadline = kLong) const {
    return h_.wait_screen([&](const std::string&) { return activity_log().find(text) != std::string::npos; }, deadline);
  }

  std::filesystem::path socket() const { return h_.sock_dir() / "vorn.sock"; }
  std::string rpc_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  vorn_json::Value daemon(zere_zover::DaemonAction action) const { return daemon_call(socket(), std::move(action)); }

  // POST /control {"op": op, ...fields} to the peer; its reply.
  vorn_json::Value peer(const std::string& op, vorn_json::Value fields = vorn_json::Value::object()) {
    fields.set("op", op);
    const std::string tag = "peer" + std::to_string(calls_++);
    const std::string client =
        "const [port, body] = process.argv.slice(-2);"
        "fetch('http://127.0.0.1:' + port + '/control', {method: 'POST', body})"
        ".then(r => r.text()).then(t => process.stdout.write(t), e => { console.error(e); process.exit(1); });";
    const std::string out = (h_.out_dir() / tag).string();
    h_.run_in_window("node -e " + shell_quote(client) + " " + std::to_string(port_) + " " +
                     shell_quote(vorn_json::to_compact(fields)) + " > " + out + ".json 2>&1; echo $? > " + out + ".rc");
    EXPECT_TRUE(h_.wait_file(out + ".rc", kLong)) << op;
    const std::string reply = TmuxHarness::read_file(out + ".json");
    auto v = vorn_json::parse(reply);
    if (!v || !v->is_object()) {
      ADD_FAILURE() << "peer " << op << ": " << reply;
      return vorn_json::Value::object();
    }
    return *v;
  }
  std::uint64_t balance(const std::string& address) {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("address", address);
    const auto reply = peer("balance", f);
    const auto* lamports = reply.find("lamports");
    EXPECT_TRUE(lamports != nullptr && lamports->is_number());
    return lamports != nullptr && lamports->is_number() ? lamports->as_uint() : 0;
  }
  // How many JSON-RPC requests of `method` the peer has had.
  std::size_t rpc_count(const std::string& method) {
    vorn_json::Value f = vorn_json::Value::object();
    f.set("clear", false);
    const auto reply = peer("log", f);
    std::size_t n = 0;
    if (const auto* log = reply.find("log"); log != nullptr && log->is_array()) {
      for (const auto& e : log->items()) {
        const auto* m = e.find("rpcMethod");
        if (m != nullptr && m->is_string() && m->as_string() == method) ++n;
      }
    }
    return n;
  }

  // Starts `vorn link <args>` in a window of its own; `link_result` waits for it.
  void link_start(const std::string& args, const std::string& tag) {
    const std::string out = h_.out_dir().string();
    h_.run_in_window(shell_quote(vorn_test::vorn_executable()) + " link " + args + " > " + out + "/" + tag + ".out 2>&1; echo $? > " +
                     out + "/" + tag + ".rc");
  }
  // Its output and exit status.
  std::pair<std::string, std::string> link_result(const std::string& tag) {
    EXPECT_TRUE(h_.wait_file(h_.out_dir() / (tag + ".rc"), kLong)) << tag;
    return {TmuxHarness::read_file(h_.out_dir() / (tag + ".out")), TmuxHarness::read_file(h_.out_dir() / (tag + ".rc"))};
  }
  std::pair<std::string, std::string> link(const std::string& args, const std::string& tag) {
    link_start(args, tag);
    return link_result(tag);
  }

  // Waits until the screen right of the sidebar reads `text`, borders and
  // blanks left out: a text the view wraps over rows reads whole.
  bool wait_read(const std::string& text, std::chrono::milliseconds deadline = kLong) const {
    const auto solid = [](std::string t) {
      for (std::string_view cut : {"│", "┌", "┐", "└", "┘", "─"}) {
        for (auto at = t.find(cut); at != std::string::npos; at = t.find(cut)) t.erase(at, cut.size());
      }
      std::erase_if(t, [](char c) { return c == ' ' || c == '\n'; });
      return t;
    };
    return h_.wait_screen([&](const std::string& screen) {
      std::string right;
      std::size_t at = 0;
      for (std::size_t nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1) {
        const std::string line = screen.substr(at, nl - at);
        const auto bar = line.find("│");
        right += bar == std::string::npos ? line : line.substr(bar);
      }
      return solid(right).find(solid(text)) != std::string::npos;
    }, deadline);
  }

  // On the Wallets tab: selects the row showing wallet `name`, from the top of the list.
  void select_wallet(const std::string& name) {
    h_.literal("g");
    for (int i = 0; i < 8 && !h_.wait_for("> " + name, std::chrono::milliseconds(300)); ++i) h_.literal("j");
    ASSERT_TRUE(h_.wait_for("> " + name)) << h_.capture();
  }

  // Space, the query, Enter: the palette opens a tab; waits for `shown`.
  void open(const std::string& query, const std::string& shown) {
    h_.literal(" ");
    ASSERT_TRUE(h_.wait_for("Command Palette")) << h_.capture();
    h_.literal(query);
    h_.keys("Enter");
    ASSERT_TRUE(h_.wait_for(shown)) << h_.capture();
  }

  // The Settings tab's Devnet RPC row set to the peer: devnet is the local chain
  // for the interface and the daemon alike.
  void peer_as_devnet() {
    open("settings", " Information (read-only) ");
    h_.literal("gjjjjjjjj");
    ASSERT_TRUE(h_.wait_for(">Devnet RPC")) << h_.capture();
    h_.keys("Enter");
    h_.literal(rpc_url());
    h_.keys("Enter");
    ASSERT_TRUE(h_.wait_for("Devnet RPC: " + rpc_url())) << h_.capture();
  }

 private:
  TmuxHarness& h_;
  unsigned port_ = 0;
  int calls_ = 0;
};

}  // namespace vorn_test
