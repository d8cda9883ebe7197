// A keyed request whose agent gave up while the daemon could not read it (the
// daemon stopped with SIGSTOP, the agent closed its connection, then SIGCONT):
// it does not run, and it is recorded as withdrawn.
#include <signal.h>

#include <fstream>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// Whether no thread of `pid` can run now: each is stopped (T, or t when
// traced) or already dead (Z, X: a thread ending as the stop came keeps its
// entry until the process runs again).
bool all_threads_stopped(pid_t pid) {
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    if (std::string_view("TtZX").find(line[close + 2]) == std::string_view::npos) return false;
  }
  return !ec;
}

TEST(GoneAgent, AKeyedRequestWhoseAgentLeftWhileTheDaemonWasStoppedIsWithdrawnNotRun) {
  TempDir dir;
  const auto sockets = dir.path() / "s", data = dir.path() / "data";
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, data_dir_options(dir.path(), "daemon", data));
  const auto client_socket = sockets / "vorn.sock", agent_socket = sockets / "link.sock";
  ASSERT_TRUE(eventually([&] { return command_at(client_socket, Action{Action::DaemonStatus{}}).has_value(); }, 60s))
      << daemon.stderr_text();

  const auto wallet = ok_data_at(client_socket, Action{Action::WalletCreate{"main", std::nullopt, "solana"}});
  ASSERT_NE(wallet.find("id"), nullptr) << daemon.stderr_text();
  Action::SlkCreate key;
  key.name = "agent";
  key.wallet_ids = {wallet.find("id")->as_string()};
  key.duration_secs = 3600;
  key.can_balance = true;
  key.all_addresses = true;
  const auto created = ok_data_at(client_socket, Action{key});
  ASSERT_NE(created.find("token"), nullptr);
  const std::string token = created.find("token")->as_string();

  // Control: the same key runs a request at once while its agent waits.
  {
    AgentConnection agent(agent_socket);
    agent.send_line(zere_zover::to_json(
        zere_zover::McpRequestEnvelope{token, Request{Request::WalletDetails{"stays", "main"}}}));
    auto line = agent.read_line(30s);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"wallet_details\""), std::string::npos) << *line;
  }

  ASSERT_EQ(::kill(daemon.pid(), SIGSTOP), 0);
  // kill() returns before every thread has stopped.
  ASSERT_TRUE(eventually([&] { return all_threads_stopped(daemon.pid()); }, 30s));
  {
    AgentConnection agent(agent_socket);
    ASSERT_TRUE(agent.ok());
    agent.send_line(zere_zover::to_json(
        zere_zover::McpRequestEnvelope{token, Request{Request::WalletDetails{"left", "main"}}}));
    // The agent gives up and closes its connection.
  }
  ASSERT_EQ(::kill(daemon.pid(), SIGCONT), 0);

  auto row_of = [&](const std::string& id) -> std::optional<vorn_json::Value> {
    const vorn_json::Value rows = ok_data_at(client_socket, Action{Action::ListRequests{}});
    for (const auto& row : rows.items())
      if (row.find("id")->as_string() == id) return row;
    return std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return row_of("left").has_value(); }, 30s)) << daemon.stderr_text();
  const auto row = *row_of("left");
  EXPECT_EQ(row.find("status")->as_string(), "Denied") << vorn_json::to_compact(row);
  auto approve = command_at(client_socket, Action{Action::ApproveRequest{"left"}});
  ASSERT_TRUE(approve);
  EXPECT_EQ(approve->error.value_or(""), "Failed to approve request: no pending request with id left");

  ASSERT_EQ(::kill(daemon.pid(), SIGTERM), 0);
  ASSERT_EQ(daemon.wait_exit(60s), 0) << daemon.stderr_text();
  auto db = vorn_db::Connection::open(data / "vorn.db");
  ASSERT_TRUE(db);
  auto count = [&](const std::string& sql) {
    auto n = vorn_db::query_optional(*db, sql, [](vorn_db::Statement&) {},
                                     [](const vorn_db::Statement& s) { return s.integer_at(0); });
    EXPECT_TRUE(n && *n);
    return n && *n ? **n : -1;
  };
  // Only the control request ran under the key.
  EXPECT_EQ(count("SELECT COUNT(*) FROM slk_usage"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM keyed_requests WHERE id = 'left'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM requests WHERE id = 'left' AND closed_reason = "
                  "'Withdrawn: the agent disconnected'"),
            1);
}

}  // namespace
}  // namespace dadur::test
