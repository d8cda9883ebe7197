// A swap kept before a stop that may still land holds its wallet after the
// start as it did before: the wallet's next swap is not checked on the state
// before it. The first daemon runs in a child process of its own, so that it
// can be stopped by SIGTERM or killed as a process is; it sends swaps to the
// peer's swap service stand-ins.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "../wallet/rpc_peer.hpp"
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"

namespace dadur::test::swap_gate_stops {

using namespace std::chrono_literals;
using vorn_wallet::test::fields;
using vorn_wallet::test::RpcPeer;

class SwapGateAcrossStops : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start";
    RpcPeer::shared().control("clearFaults");
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (daemon) daemon->stop();
    RpcPeer::shared().control("swapCraft");
    RpcPeer::shared().control("landLater", fields({{"ms", 0}}));
  }

  DaemonOptions options() const {
    DaemonOptions o = test_options(dir.path());
    const std::string base = RpcPeer::shared().base();
    o.service.swap_dispatcher = [base](std::optional<std::string> jupiter, std::optional<std::string> raydium) {
      return vorn_wallet::test::peer_swap_dispatcher(base, std::move(jupiter), std::move(raydium));
    };
    return o;
  }

  // The first daemon, in a child that stops on SIGTERM as the executable does.
  // Forked before this process runs a daemon of its own.
  void start_child_daemon() {
    DaemonOptions o = options();
    o.handle_signals = true;
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      auto started = Daemon::start(std::move(o));
      if (!started) ::_exit(3);
      (*started)->wait_for_shutdown_request();
      (*started)->stop();
      ::_exit(0);
    }
    ASSERT_TRUE(eventually([&] { return AgentConnection(client_socket()).ok() && AgentConnection(agent_socket()).ok(); },
                           60s));
  }

  // The child stopped by `signal`; then a daemon in this process over the same database.
  void stop_child_and_start_again(int signal) {
    ::kill(child_, signal);
    ASSERT_TRUE(eventually([&] { return ::waitpid(child_, nullptr, WNOHANG) == child_; }, 30s))
        << "the first daemon did not stop";
    child_ = -1;
    auto started = Daemon::start(options());
    ASSERT_TRUE(started.has_value()) << started.error();
    daemon = std::move(*started);
  }

  std::filesystem::path client_socket() const { return dir.path() / "s" / "vorn.sock"; }
  std::filesystem::path agent_socket() const { return dir.path() / "s" / "link.sock"; }
  vorn_json::Value command(zere_zover::DaemonAction action) { return ok_data_at(client_socket(), std::move(action)); }

  // A funded, unlocked wallet on the peer and a key that may swap 0.2 SOL a
  // transaction, 1 in all; the key's token.
  std::string keyed_wallet() {
    const vorn_json::Value created = funded_unlocked_wallet(client_socket(), "main", RpcPeer::shared().rpc_url());
    const std::string id = created.find("id")->as_string();
    address = created.find("address")->as_string();
    Action::SlkCreate k;
    k.name = "agent";
    k.wallet_ids = {id};
    k.duration_secs = 3600;
    k.all_addresses = true;
    k.can_swap = true;
    k.max_amount_per_tx = "0.2";
    k.total_amount = "1";
    return command(Action{k}).find("token")->as_string();
  }

  std::string amount_used() {
    const vorn_json::Value keys = command(Action{Action::SlkList{}});
    if (!keys.is_array() || keys.items().size() != 1) vorn_test::stop_test("not one key");
    return keys.items()[0].find("amount_used")->as_string();
  }

  static std::string line(const std::string& token, const std::string& id, const std::string& pool_mint) {
    return zere_zover::to_json(zere_zover::McpRequestEnvelope{
        token, Request{Request::WalletSwap{id, "main", "SOL", pool_mint, "0.1", std::nullopt, std::string("raydium")}}});
  }

  // A keyed swap of 0.1 SOL for the pool's token; its answer.
  Response::SwapResult swap(const std::string& token, const std::string& id, const std::string& pool_mint) {
    AgentConnection agent(agent_socket());
    agent.send_line(line(token, id, pool_mint));
    auto r = agent.read_response(60s);
    if (!r) vorn_test::stop_test("no answer to " + id);
    auto* s = std::get_if<Response::SwapResult>(&r->kind);
    if (!s) vorn_test::stop_test("not a swap result: " + zere_zover::to_json(*r));
    return *s;
  }

  static std::string token_balance(const std::string& account) {
    const vorn_json::Value reply = RpcPeer::shared().control("tokenBalance", fields({{"account", account}}));
    const vorn_json::Value* amount = reply.find("amount");
    return amount && amount->is_string() ? amount->as_string() : "none";
  }

  static bool sent_to_node() {
    const vorn_json::Value log = RpcPeer::shared().control("log");
    for (const auto& e : log.find("log")->items())
      if (const vorn_json::Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == "sendTransaction")
        return true;
    return false;
  }

  TempDir dir;
  pid_t child_ = -1;
  std::unique_ptr<Daemon> daemon;
  std::string address;
};

// Swap B fills the wallet's wrapped SOL account and lands 12 s after it was
// sent; the daemon stops before the node answered it. After the start, swap A, which closes that
// account to another party, is refused while B may still land, naming B; once
// B landed, A is checked on the state B left and refused for what it takes.
TEST_P(SwapGateAcrossStops, AKeptSwapThatMayStillLandHoldsItsWalletAfterAStart) {
  ASSERT_NO_FATAL_FAILURE(start_child_daemon());
  const std::string token = keyed_wallet();
  const std::string pool_mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  const std::string wrapped =
      RpcPeer::shared().control("wrapSol", fields({{"owner", address}, {"lamports", 0}})).find("account")->as_string();
  RpcPeer::shared().control("swapCraft", fields({{"wrapInto", 1'500'000'000}}));
  // The node answers B 2 s after it is handed over, when the daemon is gone,
  // and runs it 10 s later.
  RpcPeer::shared().control(
      "faults", fields({{"route", "rpc"},
                        {"faults", vorn_json::Value::array({fields({{"method", "sendTransaction"}, {"delayMs", 2000}})})}}));
  RpcPeer::shared().control("landLater", fields({{"ms", 10000}}));
  RpcPeer::shared().control("clearLog");
  AgentConnection b(agent_socket());
  b.send_line(line(token, "fill", pool_mint));
  ASSERT_TRUE(eventually(sent_to_node, 30s));
  ASSERT_NO_FATAL_FAILURE(stop_child_and_start_again(GetParam()));

  // A closes the account B fills to the other party; the pool is paid the
  // account's rent less, which the close hands over with what B put there.
  RpcPeer::shared().control("swapCraft",
                            fields({{"grant", "closeToOther"}, {"account", wrapped}, {"payLess", 2'039'280}}));
  auto held = swap(token, "close-early", pool_mint);
  EXPECT_FALSE(held.success);
  const std::string text = held.error.value_or("");
  const std::string opening = "Swap refused: the wallet's earlier swap ";
  const std::string closing =
      " may still land; its next swap is checked on the state that one leaves, once the chain says how it ended";
  ASSERT_TRUE(text.starts_with(opening) && text.ends_with(closing)) << text;
  const std::string earlier = text.substr(opening.size(), text.size() - opening.size() - closing.size());
  EXPECT_EQ(token_balance(wrapped), "0");

  // B lands: it was the swap named.
  ASSERT_TRUE(eventually([&] { return token_balance(wrapped) == "1500000000"; }, 30s));
  EXPECT_TRUE(RpcPeer::shared().control("signatureStatus", fields({{"signature", earlier}})).find("known")->as_bool());
  auto checked = swap(token, "close-late", pool_mint);
  EXPECT_EQ(checked.error.value_or(""),
            "Swap refused: the swap's transaction would take 1.60001 SOL from the wallet; the request allows 0.10001 "
            "SOL with the network fee");
  EXPECT_EQ(token_balance(wrapped), "1500000000");
  EXPECT_TRUE(eventually([&] { return amount_used() == "0.1"; }, 30s)) << amount_used();
}

INSTANTIATE_TEST_SUITE_P(Signals, SwapGateAcrossStops, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Kill"); });

}  // namespace dadur::test::swap_gate_stops
