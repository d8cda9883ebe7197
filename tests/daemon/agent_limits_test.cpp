// Agents cannot crowd out the human: a cap on agent connections, a shared
// bound on the bytes of unfinished lines, and the client socket outside both.
#include <sys/resource.h>

#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

class AgentLimits : public DaemonFixture {
 protected:
  void SetUp() override {}  // each test starts its own limits

  void start_with(std::size_t max_connections, std::size_t max_buffered_bytes) {
    auto options = test_options(dir.path());
    options.agent.max_connections = max_connections;
    options.agent.max_buffered_bytes = max_buffered_bytes;
    start(std::move(options));
  }

  void wait_parked(const std::string& id) {
    for (int i = 0; i < 2000 && !parked(id); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(parked(id)) << id;
  }
  static std::string wallet_list(const std::string& id) {
    return R"j({"type":"wallet_list","request_id":")j" + id + "\"}";
  }
};

TEST_F(AgentLimits, ConnectionsBeyondTheCapGetOneErrorLineWhileTheHumanStillDecides) {
  start_with(3, 64u << 20);
  std::vector<std::unique_ptr<AgentConnection>> agents;
  for (int i = 0; i < 3; ++i) {
    agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
    agents.back()->send_line(wallet_list("held-" + std::to_string(i)));
    wait_parked("held-" + std::to_string(i));
  }
  AgentConnection extra(daemon->agent_socket());
  EXPECT_EQ(extra.read_line().value_or(""),
            R"j({"type":"error","request_id":null,"message":"Too many agent connections (max 3); try again later"})j");
  EXPECT_FALSE(extra.read_line(2s).has_value());  // and closed

  // The human is not one of them.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 3u);
  ok_data(Action{Action::ApproveRequest{"held-0"}});
  EXPECT_EQ(agents[0]->read_line().value_or(""), R"j({"type":"wallet_list","request_id":"held-0","wallets":[]})j");
  agents[0]->close();

  // The freed place serves the next agent.
  std::optional<std::string> answer;
  for (int i = 0; i < 200; ++i) {
    AgentConnection next(daemon->agent_socket());
    next.send_line(R"j({"type":"wallet_list","request_id":"next"})j");
    if (!next.read_line(100ms)) {  // no refusal: it waits for the human
      wait_parked("next");
      ok_data(Action{Action::DenyRequest{"next"}});
      answer = next.read_line();
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(answer.value_or(""), R"j({"type":"error","request_id":"next","message":"Request denied by user"})j");

  // The agents still waiting leave; their requests close before the daemon
  // stops. A request leaves the queue before its row is closed, so the rows
  // are what is waited for.
  agents.clear();
  auto still_pending = [&] {
    int pending = 0;
    const auto listed = ok_data(Action{Action::ListRequests{}});
    for (const auto& row : listed.items())
      pending += row.find("status")->as_string() == "Pending" ? 1 : 0;
    return pending;
  };
  for (int i = 0; i < 2000 && still_pending() > 0; ++i) std::this_thread::sleep_for(5ms);
  const auto rows = ok_data(Action{Action::ListRequests{}});
  for (const auto& row : rows.items()) {
    if (row.find("id")->as_string() != "held-0") {
      EXPECT_EQ(row.find("status")->as_string(), "Denied");
    }
  }
}

TEST_F(AgentLimits, UnfinishedLinesBeyondTheSharedBudgetCloseTheNewcomer) {
  start_with(16, 300 * 1024);
  AgentConnection big(daemon->agent_socket());
  big.send_raw(std::string(200 * 1024, 'x'));
  // The first holds the whole budget once the daemon has read its bytes.
  for (int i = 0; i < 2000 && big.unread_by_peer() != 0; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(big.unread_by_peer(), 0);
  AgentConnection second(daemon->agent_socket());
  second.send_raw(std::string(150 * 1024, 'y'));
  EXPECT_EQ(second.read_line().value_or(""),
            R"j({"type":"error","request_id":null,"message":"Too much unfinished agent input; try again later"})j");
  EXPECT_FALSE(second.read_line(2s).has_value());

  // Finishing the line frees the budget; the connection stays usable.
  big.send_raw("\n");
  EXPECT_NE(big.read_line().value_or("").find("Invalid request: "), std::string::npos);
  AgentConnection third(daemon->agent_socket());
  third.send_raw(std::string(150 * 1024, 'z') + "\n");
  EXPECT_NE(third.read_line().value_or("").find("Invalid request: "), std::string::npos);
}

TEST_F(AgentLimits, TheCapFitsTheOpenFilesLimit) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const auto cap = agent_listener::agent_connection_cap(512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(cap, 256 - agent_listener::kReservedDescriptors);
  EXPECT_EQ(agent_listener::agent_connection_cap(8), 8u);
}

}  // namespace
}  // namespace dadur::test
