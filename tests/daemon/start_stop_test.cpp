#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "daemon_fixture.hpp"
#include "db/pool.hpp"

namespace dadur::test {
namespace {

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string file_text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

using DaemonStartStop = DaemonFixture;

TEST_F(DaemonStartStop, RunningDaemonOwnsPrivateSocketsAndPidFile) {
  EXPECT_EQ(mode_of(dir.path() / "s"), 0700u);
  EXPECT_EQ(mode_of(daemon->agent_socket()), 0600u);
  EXPECT_EQ(mode_of(daemon->client_socket()), 0600u);
  EXPECT_EQ(file_text(daemon->pid_file()), std::to_string(::getpid()));

  // The status names the database file the daemon serves, with its identity.
  const auto db = dir.path() / "data" / "vorn.db";
  struct stat file {};
  ASSERT_EQ(::stat(db.c_str(), &file), 0);
  auto status = ok_data(Action{Action::DaemonStatus{}});
  EXPECT_EQ(json(status), "{\"database\":\"" + db.string() + "\",\"database_device\":" + std::to_string(file.st_dev) +
                              ",\"database_inode\":" + std::to_string(file.st_ino) + ",\"device_name\":\"" +
                              device_name() + "\",\"pid\":" + std::to_string(::getpid()) +
                              ",\"status\":\"running\"}");
}

// The status command takes no guard: it answers while a writer (an unlock,
// say) holds the service state.
TEST_F(DaemonStartStop, StatusAnswersWhileTheStateIsHeldForWriting) {
  const std::string device = device_name();
  auto writer = hold_state_for_writing();
  auto status = ok_data(Action{Action::DaemonStatus{}});
  EXPECT_EQ(status.find("device_name")->as_string(), device);
}

TEST_F(DaemonStartStop, StopRemovesPidFileAndSockets) {
  const auto pid = daemon->pid_file(), agent = daemon->agent_socket(), client = daemon->client_socket();
  daemon->stop();
  EXPECT_FALSE(std::filesystem::exists(pid));
  EXPECT_FALSE(std::filesystem::exists(agent));
  EXPECT_FALSE(std::filesystem::exists(client));
  daemon->stop();  // a second stop does nothing
}

// The daemon goes away while one of its database jobs waits for the writer
// connection, which a caller outside the daemon holds: when that caller lets
// go, nothing is handed to the daemon's event loop, which is gone.
TEST_F(DaemonStartStop, GoingAwayWithADatabaseJobWaitingLeavesNothingBehind) {
  vorn_db::DbPool pool = db_pool();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> holding{false}, held_job_ended{false};
  boost::asio::io_context outside;
  vorn_db::DbPool::Job hold = [&](vorn_db::Connection&) -> std::expected<void, vorn_db::DbError> {
    holding = true;
    released.wait();
    return {};
  };
  boost::asio::co_spawn(
      outside,
      [&]() -> boost::asio::awaitable<void> {
        (void)co_await pool.run_job(hold);
        held_job_ended = true;
      },
      boost::asio::detached);
  std::thread outside_thread([&] { outside.run(); });
  ASSERT_TRUE(eventually([&] { return holding.load(); }));

  // A command whose write now waits for the connection.
  std::thread client([&] {
    (void)command_at(daemon->client_socket(), Action{Action::WalletCreate{"late", std::nullopt, "solana"}});
  });
  ASSERT_TRUE(eventually([&] { return pool.waiting_for_writer() == 1; }));

  // The holder lets go once the daemon is gone, or while its going away waits for it.
  std::atomic<bool> gone{false};
  std::thread releaser([&] {
    (void)eventually([&] { return gone.load(); }, std::chrono::milliseconds(500));
    release.set_value();
  });
  daemon.reset();
  gone = true;
  releaser.join();
  outside_thread.join();
  client.join();
  EXPECT_TRUE(held_job_ended);
}

TEST_F(DaemonStartStop, RestartReplacesStaleSocketsAndKeepsTheDeviceName) {
  const std::string name = device_name();
  daemon.reset();
  // Files left behind by a daemon that was killed.
  std::ofstream(dir.path() / "s" / "link.sock") << "stale";
  std::ofstream(dir.path() / "s" / "dadur.pid") << "999999";
  start();
  EXPECT_EQ(file_text(daemon->pid_file()), std::to_string(::getpid()));
  AgentConnection agent(daemon->agent_socket());
  EXPECT_TRUE(agent.ok());
  EXPECT_EQ(device_name(), name);
}

TEST_F(DaemonStartStop, RefusesASocketDirectoryWritableByOthers) {
  daemon.reset();
  ASSERT_EQ(::chmod((dir.path() / "s").c_str(), 0777), 0);
  auto started = Daemon::start(test_options(dir.path()));
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().find("writable by other users"), std::string::npos) << started.error();
}

TEST_F(DaemonStartStop, ShutdownActionReleasesTheWaiter) {
  std::thread waiter([&] { daemon->wait_for_shutdown_request(); });
  auto reply = ok_data(Action{Action::DaemonShutdown{}});
  EXPECT_EQ(json(reply), R"({"message":"shutdown initiated"})");
  waiter.join();
}

TEST(StopDaemon, WithoutADaemonReportsNothingRunningAsAFailure) {
  TempDir dir;
  auto stopped = stop_daemon(dir.path());
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), "No daemon running on " + dir.path().string());
}

TEST(StopDaemon, RefusesPidTextsThatNameNoSingleProcess) {
  TempDir dir;
  for (const char* text : {"abc", "", "0", "-1", "12x", "99999999999"}) {
    std::ofstream(dir.path() / "dadur.pid", std::ios::trunc) << text;
    EXPECT_FALSE(stop_daemon(dir.path()).has_value()) << text;
  }
}

TEST(StopDaemon, RefusesAPidThatHoldsNoDaemonLock) {
  TempDir dir;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  std::ofstream(dir.path() / "dadur.pid") << child << "\n";
  auto stopped = stop_daemon(dir.path());
  ASSERT_FALSE(stopped.has_value());
  EXPECT_NE(stopped.error().find("is not a running vorn daemon"), std::string::npos) << stopped.error();
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // still running
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace dadur::test
