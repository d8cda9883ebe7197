// Disk syncs of one keyed SOL send, counted by the bench itself: fdatasync and
// fsync are wrapped here, and SQLite's calls reach the wrappers. The daemon
// runs in this process on the local RPC peer; each send lands at once. The
// previous release made 2 per send; keeping the send before it leaves may add
// one, no more.
// Usage: bench_daemon_keyed_syncs [sends]   (default 20)
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "daemon/daemon_fixture.hpp"
#include "wallet/rpc_peer.hpp"

using namespace dadur::test;
using dadur::Daemon;
using dadur::DaemonOptions;
using vorn_wallet::test::RpcPeer;

namespace {

std::atomic<long> g_syncs{0};

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
  static const auto next = real<int (*)(int)>("fdatasync");
  ++g_syncs;
  return next(fd);
}

extern "C" int fsync(int fd) {
  static const auto next = real<int (*)(int)>("fsync");
  ++g_syncs;
  return next(fd);
}

namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_daemon_keyed_syncs: %s\n", why.c_str());
  std::exit(1);
}

std::string text_of(const vorn_json::Value& v, const char* member) {
  const vorn_json::Value* m = v.find(member);
  if (!m || !m->is_string()) die(std::string("no ") + member);
  return m->as_string();
}

}  // namespace

int main(int argc, char** argv) {
  const int sends = argc > 1 ? std::atoi(argv[1]) : 20;
  if (!RpcPeer::shared().ok()) die("rpc_server.js did not start");
  TempDir root;
  auto started = Daemon::start(test_options(root.path()));
  if (!started) die("the daemon did not start: " + started.error());
  auto& daemon = **started;
  const auto client = daemon.client_socket();
  const std::string wallet =
      text_of(ok_data_at(client, Action{Action::WalletCreate{"payer", std::nullopt, "solana"}}), "id");
  ok_data_at(client, Action{Action::WalletUpdateSettings{wallet, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
  ok_data_at(client, Action{Action::WalletAirdrop{wallet, 2.0}});
  ok_data_at(client, Action{Action::UnlockWallet{wallet, ""}});
  const std::string token = text_of(ok_data_at(client, sending_key_over(wallet)), "token");

  const long before = g_syncs.load();
  for (int i = 0; i < sends; ++i) {
    AgentConnection agent(daemon.agent_socket());
    const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
    agent.send_line(zere_zover::to_json(zere_zover::McpRequestEnvelope{
        token, Request{Request::WalletSend{"send-" + std::to_string(i), "payer", to, "0.001"}}}));
    auto r = agent.read_response(std::chrono::seconds(60));
    auto* sent = r ? std::get_if<zere_zover::McpResponse::TransactionResult>(&r->kind) : nullptr;
    if (!sent || !sent->success) die("a keyed send failed: " + (r ? zere_zover::to_json(*r) : std::string("no answer")));
  }
  const long syncs = g_syncs.load() - before;
  daemon.stop();
  std::printf("%-50s %8.2f   (%ld over %d sends; previous release 2)   <= 3\n", "disk syncs per keyed SOL send",
              static_cast<double>(syncs) / sends, syncs, sends);
  return 0;
}
