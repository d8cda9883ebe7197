// One daemon per database: a second daemon with its own socket directory over
// the same data directory is refused, and the first one's waiting request and
// its agent are left as they were.
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

TEST(OneDaemonPerDatabase, ASecondDaemonOnTheSameDataIsRefusedNamingTheFirstsSocketDirectory) {
  TempDir dir;
  const auto data = dir.path() / "data";
  auto options = [&](const std::string& name) { return data_dir_options(dir.path(), name, data); };
  const auto first_dir = dir.path() / "first", second_dir = dir.path() / "second";
  VornProcess first({"daemon", "--socket-dir", first_dir.string()}, options("first"));
  ASSERT_TRUE(eventually([&] { return command_at(first_dir / "vorn.sock", Action{Action::DaemonStatus{}}).has_value(); },
                         60s))
      << first.stderr_text();

  // An agent waits for the human on the first daemon.
  AgentConnection agent(first_dir / "link.sock");
  ASSERT_TRUE(agent.ok());
  agent.send_line(zere_zover::to_json(Request{Request::WalletList{"waits"}}));
  auto status_of_waiting = [&]() -> std::string {
    auto r = command_at(first_dir / "vorn.sock", Action{Action::ListRequests{}});
    if (!r || !r->data) return "";
    for (const auto& row : r->data->items())
      if (row.find("id")->as_string() == "waits") return row.find("status")->as_string();
    return "";
  };
  ASSERT_TRUE(eventually([&] { return status_of_waiting() == "Pending"; }, 30s));

  VornProcess second({"daemon", "--socket-dir", second_dir.string()}, options("second"));
  ASSERT_EQ(second.wait_exit(30s), 1) << second.stderr_text();
  const std::string err = second.stderr_text();
  EXPECT_NE(err.find("already serves the database " + (data / "vorn.db").string()), std::string::npos) << err;
  EXPECT_NE(err.find("its socket directory is " + first_dir.string()), std::string::npos) << err;
  EXPECT_NE(err.find("(PID " + std::to_string(first.pid()) + ")"), std::string::npos) << err;

  // The first daemon's request still waits, and so does its agent.
  EXPECT_EQ(status_of_waiting(), "Pending");
  EXPECT_FALSE(agent.read_line(200ms).has_value());
  auto approved = command_at(first_dir / "vorn.sock", Action{Action::ApproveRequest{"waits"}});
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, zere_zover::DaemonResponseStatus::Ok) << approved->error.value_or("");
  auto answer = agent.read_response(30s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<zere_zover::mcp_response::WalletList>(answer->kind)) << zere_zover::to_json(*answer);
}

}  // namespace
}  // namespace dadur::test
