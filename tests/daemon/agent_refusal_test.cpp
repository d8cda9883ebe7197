// The agent socket's accept side: every agent beyond the cap reads the refusal
// line (never a reset, even when it writes its request at once), and a
// connection that sends nothing gives its place back after the time-out.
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
      AgentConnection agent(daemon->agent_socket());
      agent.send_line(R"j({"type":"wallet_list","request_id":"extra-)j" + std::to_string(i) + "\"}");
      agent.shutdown_send();
      answers[static_cast<std::size_t>(i)] = agent.read_line(10s).value_or("(no line)");
    });
  }
  for (auto& t : agents) t.join();
  int refused = 0;
  for (const auto& a : answers) refused += a == refusal ? 1 : 0;
  EXPECT_EQ(refused, kAgents) << answers.front();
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
