// A daemon process killed with SIGKILL in the middle of a burst of keyed
// requests: every use that was answered is in the database afterwards.
#include <signal.h>

#include <atomic>
#include <future>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// Through the real client, which reads past the events the daemon pushes to
// every client connection (a relay that is down, ...).
vorn_json::Value command(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  auto r = command_at(socket, std::move(action));
  EXPECT_TRUE(r && r->status == zere_zover::DaemonResponseStatus::Ok)
      << (r ? r->error.value_or("(error without text)") : "(no answer)");
  return r && r->data ? *r->data : vorn_json::Value();
}

TEST(CrashDurability, KillDuringAKeyedBurstLosesNoAnsweredUse) {
  TempDir dir;
  const auto sockets = dir.path() / "s", data = dir.path() / "data";
  ProcessOptions options;
  options.home = dir.path() / "home";
  options.stderr_file = dir.path() / "daemon.err";
  options.extra_env = {"VORN_DATA_DIR=" + data.string()};
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, options);
  const auto client_socket = sockets / "vorn.sock", agent_socket = sockets / "link.sock";
  ASSERT_TRUE(eventually([&] { return AgentConnection(client_socket).ok() && AgentConnection(agent_socket).ok(); },
                         60s))
      << daemon.stderr_text();

  auto wallet = command(client_socket, Action{Action::WalletCreate{"burst", std::nullopt, "solana"}});
  Action::SlkCreate key;
  key.name = "burst";
  const vorn_json::Value* wallet_id = wallet.find("id");
  ASSERT_NE(wallet_id, nullptr) << daemon.stderr_text();
  key.wallet_ids = {wallet_id->as_string()};
  key.duration_secs = 3600;
  key.can_balance = true;
  key.all_addresses = true;
  const vorn_json::Value created = command(client_socket, Action{key});
  const vorn_json::Value* token_value = created.find("token");
  ASSERT_NE(token_value, nullptr) << daemon.stderr_text();
  const std::string token = token_value->as_string();
  ASSERT_FALSE(token.empty());

  std::atomic<int> answered{0};
  std::atomic<bool> stop{false};
  std::vector<std::future<void>> clients;
  for (int c = 0; c < 8; ++c) {
    clients.push_back(std::async(std::launch::async, [&, c] {
      for (int i = 0; !stop; ++i) {
        AgentConnection agent(agent_socket);
        if (!agent.ok()) return;
        zere_zover::McpRequestEnvelope envelope{
            token, Request{Request::WalletDetails{"r-" + std::to_string(c) + "-" + std::to_string(i), "burst"}}};
        agent.send_line(zere_zover::to_json(envelope));
        auto line = agent.read_line(60s);
        if (!line) return;  // the daemon is gone
        if (line->find("\"wallet_details\"") != std::string::npos) ++answered;
      }
    }));
  }
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (answered < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ::kill(daemon.pid(), SIGKILL);
  ASSERT_EQ(daemon.wait_exit(60s), -SIGKILL);
  stop = true;
  for (auto& c : clients) c.get();
  ASSERT_GE(answered.load(), 40);

  auto db = vorn_db::Connection::open(data / "vorn.db");
  ASSERT_TRUE(db);
  auto uses = vorn_db::query_optional(*db, "SELECT COUNT(*) FROM slk_usage", [](vorn_db::Statement&) {},
                                      [](const vorn_db::Statement& s) { return s.integer_at(0); });
  ASSERT_TRUE(uses && *uses);
  EXPECT_GE(**uses, answered.load());
}

}  // namespace
}  // namespace dadur::test
