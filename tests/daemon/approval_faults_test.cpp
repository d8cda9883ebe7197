// The human's decision under faults: a deleted request, a decision that cannot
// be recorded (a full disk), and a decision racing the end of the wait. Each
// time the daemon stays up, every waiting agent gets exactly one true answer,
// and an id carries one request for good.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>

#include "daemon_fixture.hpp"
#include "db/block_on.hpp"
#include "service/approval.hpp"
#include "service/wait_clock.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test moves it.
class ManualClock final : public vorn_service::WaitClock {
 public:
  time_point now() const override { return start_ + std::chrono::milliseconds(offset_ms_.load()); }
  // Looks again every millisecond: the test moves it by hand.
  std::chrono::steady_clock::time_point recheck_at(time_point) const override {
    return std::chrono::steady_clock::now() + 1ms;
  }
  void advance(std::chrono::milliseconds by) { offset_ms_ += by.count(); }

 private:
  const time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_ms_{0};
};

class ApprovalFaults : public DaemonFixture {
 protected:
  void wait_parked(const std::string& id) {
    for (int i = 0; i < 2000 && !parked(id); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(parked(id)) << id;
  }
  std::unique_ptr<AgentConnection> park(const std::string& line, const std::string& id) {
    auto agent = std::make_unique<AgentConnection>(daemon->agent_socket());
    agent->send_line(line);
    wait_parked(id);
    return agent;
  }
  static std::string send_line(const std::string& id) {
    return R"j({"type":"wallet_send","request_id":")j" + id +
           R"j(","wallet_name":"main","recipient":"11111111111111111111111111111111","amount":"1.5"})j";
  }
  static std::string list_line(const std::string& id) {
    return R"j({"type":"wallet_list","request_id":")j" + id + "\"}";
  }
  // The human's list of stored requests, as id: description.
  std::map<std::string, std::string> stored() {
    std::map<std::string, std::string> out;
    for (const auto& row : ok_data(Action{Action::ListRequests{}}).items())
      out[row.find("id")->as_string()] = row.find("description")->as_string();
    return out;
  }
  // The other agent, parked beside the faulty one, is still served.
  void expect_served(AgentConnection& other, const std::string& id) {
    EXPECT_EQ(json(ok_data(Action{Action::ApproveRequest{id}})).find("\"approved\":true"), 1u);
    EXPECT_EQ(other.read_line().value_or(""),
              R"j({"type":"wallet_list","request_id":")j" + id + R"j(","wallets":[]})j");
  }
};

TEST_F(ApprovalFaults, ADeletedRequestIsWithdrawnAndCanNeitherBeApprovedNorDenied) {
  for (const bool approve : {true, false}) {
    const std::string id = approve ? "del-approve" : "del-deny";
    auto other = park(list_line(id + "-other"), id + "-other");
    auto agent = park(send_line(id), id);
    ok_data(Action{Action::DeleteRequest{id}});
    EXPECT_EQ(agent->read_line().value_or(""),
              R"j({"type":"error","request_id":")j" + id + R"j(","message":"Request denied by user"})j");
    EXPECT_FALSE(parked(id));
    const std::string verb = approve ? "approve" : "deny";
    EXPECT_EQ(error_of(approve ? Action{Action::ApproveRequest{id}} : Action{Action::DenyRequest{id}}),
              "Failed to " + verb + " request: no pending request with id " + id);
    expect_served(*other, id + "-other");
  }
}

TEST_F(ApprovalFaults, ADeletedRequestsIdNeverCarriesAnotherRequest) {
  auto agent = park(send_line("x"), "x");
  ok_data(Action{Action::DeleteRequest{"x"}});
  ASSERT_TRUE(agent->read_line().has_value());

  AgentConnection again(daemon->agent_socket());
  again.send_line(R"j({"type":"wallet_balance","request_id":"x","wallet_name":"main"})j");
  EXPECT_EQ(again.read_line().value_or(""),
            R"j({"type":"error","request_id":"x","message":"Request id already used: x"})j");
  EXPECT_FALSE(parked("x"));
  EXPECT_EQ(stored().count("x"), 0u);
  EXPECT_FALSE(error_of(Action{Action::ApproveRequest{"x"}}).empty());
}

// A small file system of its own for the database, filled up on demand.
class FullDisk : public ApprovalFaults {
 protected:
  void SetUp() override {
    mount_point_ = dir.path() / "small";
    std::filesystem::create_directories(mount_point_);
    if (::mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=8m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    mounted_ = true;
    auto options = test_options(dir.path());
    options.database = mount_point_ / "vorn.db";
    start(std::move(options));
  }
  void TearDown() override {
    ApprovalFaults::TearDown();
    daemon.reset();
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
  }
  // Takes every free block; the file goes with free_space().
  void fill() {
    std::ofstream out(mount_point_ / "filler", std::ios::binary);
    const std::string block(64 * 1024, '\0');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    out.close();
    struct statvfs fs{};
    ASSERT_EQ(::statvfs(mount_point_.c_str(), &fs), 0);
    ASSERT_LT(fs.f_bavail * fs.f_frsize, 64u * 1024u);
  }
  void free_space() { std::filesystem::remove(mount_point_ / "filler"); }

  std::filesystem::path mount_point_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AnApprovalThatCannotBeRecordedIsAnErrorAndEveryAgentIsStillServed) {
  auto other = park(list_line("beside"), "beside");
  auto agent = park(list_line("full"), "full");
  fill();
  const std::string error = error_of(Action{Action::ApproveRequest{"full"}});
  EXPECT_EQ(error.rfind("Failed to approve request: ", 0), 0u) << error;
  EXPECT_NE(error.find("full"), std::string::npos) << error;  // the disk is full
  // Nothing ran and nothing reached the agent; the request still waits.
  EXPECT_FALSE(agent->read_line(200ms).has_value());
  EXPECT_TRUE(parked("full"));

  free_space();
  expect_served(*agent, "full");
  expect_served(*other, "beside");
}

class ApprovalRace : public ApprovalFaults {
 protected:
  void SetUp() override {
    auto options = test_options(dir.path());
    options.agent.clock = clock.get();
    // One agent connection at a time: a slot that leaks would lock out the next.
    options.agent.max_connections = 1;
    start(std::move(options));
  }
  // The next agent, once the one slot is free again (a connection that comes
  // while the last one is still closing is refused, and tries again).
  std::unique_ptr<AgentConnection> park_when_free(const std::string& id) {
    for (int i = 0; i < 200; ++i) {
      auto agent = std::make_unique<AgentConnection>(daemon->agent_socket());
      agent->send_line(list_line(id));
      if (auto refused = agent->read_line(100ms)) continue;
      wait_parked(id);
      return agent;
    }
    ADD_FAILURE() << "the agent slot stayed taken";
    return std::make_unique<AgentConnection>(daemon->agent_socket());
  }
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(ApprovalRace, AnApprovalJustBeforeTheEndOfTheWaitIsTheAnswerTheAgentGets) {
  auto agent = park(list_line("late-ok"), "late-ok");
  // The human takes the request; before the answer is ready the wait runs out.
  auto decided = vorn_db::block_on(vorn_service::decide_agent_request(daemon->state(), "late-ok",
                                                                      vorn_service::Decision::Approve));
  ASSERT_TRUE(decided.has_value()) << decided.error().to_string();
  clock->advance(vorn_service::kApprovalWait + 1s);
  EXPECT_FALSE(agent->read_line(300ms).has_value());  // the time-out lost: no answer of its own
  ASSERT_TRUE(decided->reply.send(agent_listener::mcp_error("late-ok", "the approved answer")));
  EXPECT_EQ(agent->read_line().value_or(""),
            R"j({"type":"error","request_id":"late-ok","message":"the approved answer"})j");
  agent->close();

  // Its slot is free again.
  auto next = park_when_free("after");
  expect_served(*next, "after");
}

TEST_F(ApprovalRace, ATimeOutThatWinsAnswersTheAgentAndALateApprovalIsRefused) {
  auto agent = park(list_line("late"), "late");
  clock->advance(vorn_service::kApprovalWait + 1s);
  EXPECT_EQ(agent->read_line().value_or(""),
            R"j({"type":"error","request_id":"late","message":"Request timed out waiting for approval (5 minutes)"})j");
  EXPECT_EQ(error_of(Action{Action::ApproveRequest{"late"}}),
            "Failed to approve request: no pending request with id late");
  agent->close();
  auto next = park_when_free("after");
  expect_served(*next, "after");
}

}  // namespace
}  // namespace dadur::test
