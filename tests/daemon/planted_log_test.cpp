// The activity log the interfaces show is the human's own: a file another
// user put where the log would be (a name in /tmp the human's vorn had not
// made yet), or one others may write, is not served as the human's activity.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using PlantedLog = DaemonFixture;

TEST_F(PlantedLog, OnlyTheUsersOwnRegularFileIsReadAsTheActivityLog) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const auto log = dir.path() / "vorn.log";
  const std::string line = R"({"level":"info","message":"FORGED: you approved 5 SOL to Attacker111"})";
  struct Case {
    uid_t owner;
    mode_t mode;
    std::string served;
  };
  const std::vector<Case> cases = {
      {65534, 0644, "[]"},  // planted by another user
      {0, 0666, "[]"},      // ours, but anyone may have written it
      {0, 0600, "[" + line + "]"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    std::ofstream(log) << line << "\n";
    ASSERT_EQ(::chown(log.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(log.c_str(), c.mode), 0);
    EXPECT_EQ(json(ok_data(Action{Action::GetLogs{std::nullopt, std::nullopt}})), c.served)
        << "owner " << c.owner << ", mode " << std::oct << c.mode;
  }
}

}  // namespace
}  // namespace dadur::test
