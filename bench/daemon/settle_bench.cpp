// The chain calls of one settling pass over 0, 100 and 1,000 sends that may
// still land, counted at the local RPC peer: a pass reads the height once and
// the statuses in batches of up to 256, whatever the number of sends.
// The daemon runs in this process, settling every 500 ms; the sends are kept
// rows of one wallet on the peer, none of which the chain knows or can expire.
// Usage: bench_daemon_settle
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "daemon/daemon_fixture.hpp"
#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/send_db.hpp"
#include "wallet/rpc_peer.hpp"

using namespace dadur::test;
using dadur::Daemon;
using dadur::DaemonOptions;
using vorn_wallet::test::RpcPeer;

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(500);
constexpr auto kWindow = std::chrono::seconds(6);

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_daemon_settle: %s\n", why.c_str());
  std::exit(1);
}

DaemonOptions options_for(const std::filesystem::path& root) {
  DaemonOptions o = test_options(root);
  o.service.unsure_send_check = kPeriod;
  return o;
}

std::unique_ptr<Daemon> start(const std::filesystem::path& root) {
  auto started = Daemon::start(options_for(root));
  if (!started) die("the daemon did not start: " + started.error());
  return std::move(*started);
}

// A wallet whose endpoint is the peer; its id.
std::string peer_wallet(const Daemon& daemon) {
  auto created = ok_data_at(daemon.client_socket(), Action{Action::WalletCreate{"payer", std::nullopt, "solana"}});
  const vorn_json::Value* id = created.find("id");
  if (!id || !id->is_string()) die("no wallet");
  ok_data_at(daemon.client_socket(),
             Action{Action::WalletUpdateSettings{id->as_string(), std::nullopt, RpcPeer::shared().rpc_url(),
                                                 std::nullopt}});
  return id->as_string();
}

// `count` kept transfers of the wallet that may still land: signatures the
// chain never saw, bounds it will not reach while measured.
void keep_sends(const std::filesystem::path& db_path, const std::string& wallet_id, int count) {
  auto db = vorn_db::block_on(vorn_db::RequestDb::open(db_path));
  if (!db) die("database: " + db.error().to_string());
  const vorn_db::SendDb sends(db->pool());
  for (int i = 0; i < count; ++i) {
    vorn_db::SendRecord r{fmt::format("{:0>87}", i), wallet_id, std::nullopt, "transfer", std::string("r"),
                          std::nullopt, std::to_string(i + 1), std::uint64_t{1} << 40, vorn_db::SendState::Unsure,
                          std::nullopt};
    if (!vorn_db::block_on(sends.record(std::move(r)))) die("keeping a send");
  }
}

std::map<std::string, int> calls_by_method() {
  std::map<std::string, int> out;
  const vorn_json::Value log = RpcPeer::shared().control("log", vorn_wallet::test::fields({{"clear", true}}));
  for (const auto& e : log.find("log")->items())
    if (const vorn_json::Value* m = e.find("rpcMethod"); m && m->is_string()) ++out[m->as_string()];
  return out;
}

void measure(int sends) {
  TempDir root;
  {
    auto daemon = start(root.path());
    const std::string wallet = peer_wallet(*daemon);
    daemon->stop();
    keep_sends(*options_for(root.path()).database, wallet, sends);
  }
  auto daemon = start(root.path());
  (void)calls_by_method();  // what the start asked
  std::this_thread::sleep_for(kWindow);
  const auto calls = calls_by_method();
  daemon->stop();
  int total = 0;
  for (const auto& [method, n] : calls) total += n;
  // Each pass over kept sends reads the height once; without sends a pass asks nothing.
  const auto heights = calls.find("getEpochInfo");
  const double passes =
      heights != calls.end() ? heights->second : static_cast<double>(kWindow / kPeriod);
  std::string by_method;
  for (const auto& [method, n] : calls) by_method += fmt::format(" {} {:.1f}", method, n / passes);
  std::printf("%-50s %8.1f  (%s )\n", fmt::format("RPC calls per settling pass, {} unsure sends", sends).c_str(),
              total / passes, by_method.c_str());
}

}  // namespace

int main() {
  if (!RpcPeer::shared().ok()) die("rpc_server.js did not start");
  for (int sends : {0, 100, 1000}) measure(sends);
  return 0;
}
