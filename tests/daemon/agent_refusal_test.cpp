// The agent socket's accept side: every agent beyond the cap reads the refusal
// line (never a reset, even when it writes its request at once), and a
// connection that sends nothing gives its place back after the time-out.
#include <cerrno>
#include <cstring>
#include <thread>

#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

class AgentAcceptSide : public DaemonFixture {
 protected:
  void SetUp() override {}

  void start_with(std::size_t max_connections, std::optional<std::chrono::milliseconds> first_input) {
    auto options = test_options(dir.path());
    options.agent.max_connections = max_connections;
    options.agent.first_input_timeout = first_input;
    start(std::move(options));
  }

  void wait_parked(const std::string& id) {
    for (int i = 0; i < 2000 && !parked(id); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(parked(id)) << id;
  }
};

TEST_F(AgentAcceptSide, EveryAgentBeyondTheCapReadsTheRefusalLine) {
  start_with(1, std::nullopt);
  AgentConnection held(daemon->agent_socket());
  held.send_line(R"j({"type":"wallet_list","request_id":"held"})j");
  wait_parked("held");

  // As the agent bridge does: connect, write the request, shut the sending
  // side, read the answer. All at once, so the requests reach the daemon
  // around the moment it refuses.
  constexpr int kAgents = 48;
  const std::string refusal =
      R"j({"type":"error","request_id":null,"message":"Too many agent connections (max 1); try again later"})j";
  std::vector<std::string> answers(kAgents);
  std::vector<std::thread> agents;
  for (int i = 0; i < kAgents; ++i) {
    agents.emplace_back([&, i] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", daemon->agent_socket().c_str());
      auto& answer = answers[static_cast<std::size_t>(i)];
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        answer = "(no connection)";
      } else {
        // The bridge gives up when its request cannot be written (a reset): so does this agent.
        const std::string line = R"j({"type":"wallet_list","request_id":"extra-)j" + std::to_string(i) + "\"}\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
          answer = "(write failed: " + std::string(std::strerror(errno)) + ")";
        } else {
          ::shutdown(fd, SHUT_WR);
          std::string got;
          char c;
          while (got.size() < 4096 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') got.push_back(c);
          answer = got;
        }
      }
      ::close(fd);
    });
  }
  for (auto& t : agents) t.join();
  int refused = 0;
  for (const auto& a : answers) refused += a == refusal ? 1 : 0;
  std::string seen;
  for (const auto& a : answers)
    if (a != refusal) seen += a + "\n";
  EXPECT_EQ(refused, kAgents) << seen;
  ok_data(Action{Action::DenyRequest{"held"}});
  EXPECT_EQ(held.read_line().value_or(""), R"j({"type":"error","request_id":"held","message":"Request denied by user"})j");
}

TEST_F(AgentAcceptSide, AConnectionThatSendsNothingGivesItsPlaceBack) {
  start_with(1, 200ms);
  AgentConnection silent(daemon->agent_socket());
  // Closed by the daemon after the time-out: end of stream, no line.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(silent.read_line(10s).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);

  // Its place serves the next agent, who waits for the human.
  std::optional<std::string> answer;
  for (int i = 0; i < 200 && !answer; ++i) {
    AgentConnection next(daemon->agent_socket());
    next.send_line(R"j({"type":"wallet_list","request_id":"next"})j");
    if (next.read_line(100ms)) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    wait_parked("next");
    ok_data(Action{Action::DenyRequest{"next"}});
    answer = next.read_line();
  }
  EXPECT_EQ(answer.value_or(""), R"j({"type":"error","request_id":"next","message":"Request denied by user"})j");
}

}  // namespace
}  // namespace dadur::test
