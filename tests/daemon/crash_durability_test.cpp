// A daemon process killed with SIGKILL in the middle of a burst of keyed
// requests: every use that was answered is in the database afterwards.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// Sends one action through the real client at `socket` and returns its data, or null after a
// recorded failure.
vorn_json::Value command(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  return ok_data_at(socket, std::move(action));
}

TEST(CrashDurability, KillDuringAKeyedBurstLosesNoAnsweredUse) {
  TempDir dir;
  const auto sockets = dir.path() / "s", data = dir.path() / "data";
  // The daemon runs as a separate process with its own data directory, so it can be killed with
  // SIGKILL.
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, data_dir_options(dir.path(), "daemon", data));
  const auto client_socket = sockets / "vorn.sock", agent_socket = sockets / "link.sock";
  // Waits up to 60 seconds until both the client and the agent socket accept connections.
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
  // The created key's reply carries the token the agents send with each request.
  const vorn_json::Value* token_value = created.find("token");
  ASSERT_NE(token_value, nullptr) << daemon.stderr_text();
  const std::string token = token_value->as_string();
  ASSERT_FALSE(token.empty());

  std::atomic<int> answered{0};
  std::atomic<bool> stop{false};
  std::vector<std::future<void>> clients;
  for (int c = 0; c < 8; ++c) {
    // Eight agents, each opening a fresh connection per request, with ids "r-<client>-<iteration>"
    // so no two requests share one.
    clients.push_back(std::async(std::launch::async, [&, c] {
      for (int i = 0; !stop; ++i) {
        AgentConnection agent(agent_socket);
        if (!agent.ok()) return;
        zere_zover::McpRequestEnvelope envelope{
            token, Request{Request::WalletDetails{"r-" + std::to_string(c) + "-" + std::to_string(i), "burst"}}};
        agent.send_line(zere_zover::to_json(envelope));
        auto line = agent.read_line(60s);
        // A failed connect or a missing answer ends that agent's loop.
        if (!line) return;  // the daemon is gone
        // Only replies carrying wallet_details count as answered.
        if (line->find("\"wallet_details\"") != std::string::npos) ++answered;
      }
    }));
  }
  // Kills once 40 requests were answered, or after two minutes, which the later assertion then
  // fails.
  auto deadline = std::chrono::steady_clock::now() + 120s;
  while (answered < 40 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ::kill(daemon.pid(), SIGKILL);
  // wait_exit reports a death by signal as the negated signal number.
  ASSERT_EQ(daemon.wait_exit(60s), -SIGKILL);
  // The flag is set only after the kill, so the agents stop through their failed connections or
  // reads.
  stop = true;
  for (auto& c : clients) c.get();
  ASSERT_GE(answered.load(), 40);

  // Reopens the database file that the killed process left.
  auto db = vorn_db::Connection::open(data / "vorn.db");
  ASSERT_TRUE(db);
  auto uses = vorn_db::query_optional(*db, "SELECT COUNT(*) FROM slk_usage", [](vorn_db::Statement&) {},
                                      [](const vorn_db::Statement& s) { return s.integer_at(0); });
  ASSERT_TRUE(uses && *uses);
  // There may be more usage rows than answers, since a use could be stored and then killed before
  // its answer went out.
  EXPECT_GE(**uses, answered.load());
}

// Whether `pid` holds a POSIX lock on the file at `path`, as /proc/locks tells.
bool holds_lock_on(pid_t pid, const std::filesystem::path& path) {
  struct stat st{};
  // Without the inode of the file there is nothing to match.
  if (::stat(path.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
    std::istringstream in(line);
    std::string number, kind, mode, access, owner, device_inode;
    in >> number >> kind >> mode >> access >> owner >> device_inode;
    // Skips locks that are not POSIX and locks held by other processes.
    if (kind != "POSIX" || owner != std::to_string(pid)) continue;
    const auto colon = device_inode.rfind(':');
    // The last field is device:inode, and only the inode after the last colon is compared with the
    // file's.
    if (colon != std::string::npos && device_inode.substr(colon + 1) == std::to_string(st.st_ino)) return true;
  }
  return false;
}

// What another program does when it reads the database for a moment: the
// sqlite3 shell opens it, reads, and closes it (and with that checkpoints the
// log, when it can lock the file for itself).
void read_from_another_process(const std::filesystem::path& db) {
  // The shell's output and errors are discarded; only its exit status is checked.
  const std::string command = "sqlite3 '" + db.string() + "' 'SELECT COUNT(*) FROM wallets;' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(CrashDurability, AnotherProcessReadingTheDatabaseLosesNoAnsweredWrite) {
  // The test needs the sqlite3 shell and is skipped without it.
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto sockets = dir.path() / "s", data = dir.path() / "data", db = data / "vorn.db";
  ProcessOptions options;
  options.home = dir.path() / "home";
  options.stderr_file = dir.path() / "daemon.err";
  options.extra_env = {"VORN_DATA_DIR=" + data.string()};
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, options);
  const auto client_socket = sockets / "vorn.sock";
  ASSERT_TRUE(eventually([&] { return AgentConnection(client_socket).ok(); }, 60s)) << daemon.stderr_text();

  // Writes, reads (which open the daemon's reading connections), and another
  // process reading the file in between, twice over.
  std::vector<std::string> answered;
  // Three rounds of a write, a read, and the shell reading the file.
  for (int round = 0; round < 3; ++round) {
    const std::string name = "w" + std::to_string(round);
    auto wallet = command(client_socket, Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    ASSERT_NE(wallet.find("id"), nullptr) << daemon.stderr_text();
    answered.push_back(name);
    // The list opens the daemon's reading connections before the shell reads.
    command(client_socket, Action{Action::WalletList{}});
    EXPECT_TRUE(holds_lock_on(daemon.pid(), db)) << "round " << round;
    read_from_another_process(db);
    // The daemon must still hold a POSIX lock on the file after the shell opened and closed it.
    EXPECT_TRUE(holds_lock_on(daemon.pid(), db)) << "round " << round;
  }
  ::kill(daemon.pid(), SIGKILL);
  ASSERT_EQ(daemon.wait_exit(60s), -SIGKILL);

  // After the kill, each wallet whose creation was answered is stored exactly once.
  auto conn = vorn_db::Connection::open(db);
  ASSERT_TRUE(conn);
  for (const auto& name : answered) {
    auto found = vorn_db::query_optional(
        *conn, "SELECT COUNT(*) FROM wallets WHERE name = ?", [&](vorn_db::Statement& s) { s.bind(1, name); },
        [](const vorn_db::Statement& s) { return s.integer_at(0); });
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, 1) << name;
  }
}

}  // namespace
}  // namespace dadur::test
