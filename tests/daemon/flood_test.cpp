// With few descriptors, a crowd of parked agents and idle HTTP connections
// neither locks the human out of the client socket nor fills the logs.
#include <gtest/gtest.h>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "flood_scenario.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

TEST(Flood, ParkedAgentsAndIdleHttpConnectionsLeaveTheClientSocketAnswering) {
  flood::raise_open_files_limit();
  TempDir root;
  const auto socket_dir = root.path() / "sock";
  ProcessOptions options;
  options.home = root.path() / "home";
  options.open_files_limit = 256;
  options.stderr_file = root.path() / "daemon.err";
  VornProcess daemon_process({"daemon", "--socket-dir", socket_dir.string()}, options);
  const auto client_socket = socket_dir / "vorn.sock";
  ASSERT_TRUE(eventually([&] { return command_at(client_socket, Action{Action::DaemonStatus{}}).has_value(); }))
      << daemon_process.stderr_text();

  const unsigned short port = flood::free_tcp_port();
  options.stderr_file = root.path() / "link.err";
  options.extra_env = {"VORN_SOCKET_PATH=" + (socket_dir / "link.sock").string()};
  VornProcess link({"link", "--mode", "http", "--bind", "127.0.0.1:" + std::to_string(port)}, options);
  ASSERT_TRUE(eventually([&] { return flood::accepts_tcp(port); }));

  flood::Fds agents, idle;
  flood::park_agents(agents, socket_dir / "link.sock", 400);
  flood::idle_tcp(idle, port, 300);

  // The human still connects and is answered, again and again.
  for (int i = 0; i < 20; ++i) {
    auto status = command_at(client_socket, Action{Action::DaemonStatus{}});
    ASSERT_TRUE(status) << i;
    EXPECT_EQ(status->status, zere_zover::DaemonResponseStatus::Ok);
  }
  auto listed = command_at(client_socket, Action{Action::ListRequests{}});
  ASSERT_TRUE(listed && listed->data);
  EXPECT_GT(listed->data->items().size(), 0u);
  EXPECT_LT(listed->data->items().size(), 400u);  // the cap refused the rest

  // A connection over the bridge's cap gets its answer instead of hanging.
  const int extra = flood::connect_tcp(port);
  ASSERT_GE(extra, 0);
  timeval wait{30, 0};
  ::setsockopt(extra, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char answer[64] = {};
  EXPECT_GT(::recv(extra, answer, sizeof answer - 1, 0), 0);
  EXPECT_EQ(std::string(answer).substr(0, 12), "HTTP/1.1 503");
  ::close(extra);

  agents.close_all();
  idle.close_all();
  EXPECT_TRUE(eventually([&] {
    auto listed_again = command_at(client_socket, Action{Action::ListRequests{}});
    if (!listed_again || !listed_again->data) return false;
    for (const auto& row : listed_again->data->items())
      if (row.find("status")->as_string() == "Pending") return false;
    return true;
  })) << "requests whose agents left stay pending";

  // One line per episode, not one per refused connection.
  EXPECT_LT(flood::file_size(root.path() / "daemon.err"), 100u * 1024) << daemon_process.stderr_text().substr(0, 2000);
  EXPECT_LT(flood::file_size(root.path() / "link.err"), 100u * 1024) << link.stderr_text().substr(0, 2000);
  EXPECT_FALSE(daemon_process.wait_exit(0ms).has_value());
  EXPECT_FALSE(link.wait_exit(0ms).has_value());
}

}  // namespace
}  // namespace dadur::test
