// An agent whose MCP client gives up on a call: the bridge closes that call's
// agent connection, so the daemon withdraws the request, and nothing can
// approve or run it afterwards.
#include <cstdio>

#include "daemon_fixture.hpp"
#include "json/parse.hpp"
#include "test_paths.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// The client's report (see tests/peers/mcp_cancel_call.js).
vorn_json::Value cancelled_call(const std::filesystem::path& agent_socket, int timeout_ms, int linger_ms) {
  const std::string command = "cd '" VORN_PEERS_DIR "' && VORN_SOCKET_PATH='" + agent_socket.string() +
                              "' node mcp_cancel_call.js '" VORN_EXE "' " + std::to_string(timeout_ms) + " " +
                              std::to_string(linger_ms);
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  auto v = vorn_json::parse(out);
  EXPECT_TRUE(v) << out;
  return v ? *v : vorn_json::Value();
}

using McpCancel = DaemonFixture;

TEST_F(McpCancel, ACallTheClientGaveUpOnIsWithdrawnAndNeverAnswered) {
  const auto report = cancelled_call(daemon->agent_socket(), 1500, 1500);
  ASSERT_EQ(report.find("fatal"), nullptr) << json(report);
  const auto* call = report.find("call");
  ASSERT_NE(call, nullptr);
  EXPECT_FALSE(call->find("ok")->as_bool()) << json(report);
  EXPECT_EQ(json(*call->find("code")), "-32001") << json(report);  // the SDK's request time-out

  // The request reached the human's queue, and went again with its agent.
  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u) << json(rows);
  const std::string id = rows.items()[0].find("id")->as_string();
  EXPECT_FALSE(parked(id));
  EXPECT_EQ(rows.items()[0].find("status")->as_string(), "Denied");
  EXPECT_EQ(error_of(Action{Action::ApproveRequest{id}}), "Failed to approve request: no pending request with id " + id);
  EXPECT_EQ(json(*report.find("later")), "[]");
}

}  // namespace
}  // namespace dadur::test
