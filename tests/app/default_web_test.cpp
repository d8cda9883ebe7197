// `vorn` with no subcommand, run as a person would: it starts the daemon when
// none answers, opens the web interface in the browser and serves it on
// 127.0.0.1:8080. The run happens in a private network namespace (so the fixed
// port is ours alone, and nothing reaches the internet), with a stand-in for the
// desktop's browser opener that only notes the URL it was given.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/checkout_paths.hpp"
#include "../support/fixture_stop.hpp"
#include "../tui/tmux_harness.hpp"

namespace default_web_test {
namespace {

namespace fs = std::filesystem;
using vorn_test::daemons_of;
using vorn_test::shell_quote;
using vorn_test::TmuxHarness;

constexpr auto kDeadline = std::chrono::seconds(60);
const std::string kUrl = "http://127.0.0.1:8080";

class DefaultWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxHarness::usable()) GTEST_SKIP() << "tmux or network namespaces not available";
    // The desktop's opener, as the search path finds it, only notes its argument.
    fs::create_directories(h.root() / "bin");
    const fs::path opener = h.root() / "bin" / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> " << shell_quote((h.out_dir() / "browser").string()) << "\n";
    fs::permissions(opener, fs::perms::owner_all);
  }

  // `vorn` alone, with the stand-in opener first on the search path.
  std::string vorn_alone() const {
    return h.vorn_script(vorn_test::vorn_executable(), "",
                         "PATH=" + shell_quote((h.root() / "bin").string()) + ":/usr/bin:/bin");
  }

  // Fetches `path` from the web interface (inside the namespace) into out/<name>,
  // retrying while nothing listens yet; out/<name>.done says the fetch ended.
  std::string fetch(const std::string& path, const std::string& name) {
    const std::string file = (h.out_dir() / name).string();
    fs::remove(file);
    fs::remove(file + ".done");
    h.run_in_window("for i in $(seq 1 400); do curl -sf -o " + shell_quote(file) + " " + kUrl + path +
                    " && break; sleep 0.1; done; echo ended > " + shell_quote(file + ".done"));
    if (!h.wait_file(file + ".done", kDeadline)) vorn_test::stop_test("the fetch of " + path + " did not end");
    return TmuxHarness::read_file(file);
  }

  std::string out(const std::string& name) const { return TmuxHarness::read_file(h.out_dir() / name); }

  TmuxHarness h;
};

TEST_F(DefaultWeb, StartsTheDaemonWhenNoneRunsThenServesTheWebInterface) {
  ASSERT_TRUE(daemons_of(h.sock_dir()).empty());
  ASSERT_TRUE(h.start(vorn_alone()));

  // The page is served, and its interface speaks to the daemon that was started.
  EXPECT_NE(fetch("/", "page").find("<title>VORN"), std::string::npos) << out("stderr");
  const int daemon = h.daemon_pid();
  ASSERT_GT(daemon, 0) << out("stderr");
  EXPECT_EQ(daemons_of(h.sock_dir()), std::vector<int>{daemon});
  EXPECT_NE(fetch("/api/status", "status").find("\"pid\":" + std::to_string(daemon)), std::string::npos)
      << out("status");
  // The daemon is a process of its own, and the browser is shown the page.
  const int web = std::stoi(out("pid"));
  EXPECT_NE(daemon, web);
  ASSERT_TRUE(h.wait_file(h.out_dir() / "browser", kDeadline));
  EXPECT_EQ(out("browser"), kUrl);
  EXPECT_FALSE(fs::exists(h.out_dir() / "rc")) << "still serving";

  // The web interface stops; the daemon it started keeps running.
  ASSERT_EQ(::kill(web, SIGTERM), 0);
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kDeadline));
  EXPECT_EQ(::kill(daemon, 0), 0);

  // Run again, it finds that daemon and starts none.
  for (const char* file : {"rc", "pid", "browser"}) fs::remove(h.out_dir() / file);
  h.respawn(vorn_alone());
  EXPECT_NE(fetch("/api/status", "status").find("\"pid\":" + std::to_string(daemon)), std::string::npos)
      << out("status") << out("stderr");
  EXPECT_EQ(daemons_of(h.sock_dir()), std::vector<int>{daemon});
}

TEST_F(DefaultWeb, ADaemonThatNeverComesUpEndsTheRunAfterTheWait) {
  // The lock of the socket directory, held here, keeps any daemon from starting on it.
  const fs::path lock_file = h.sock_dir() / "dadur.lock";
  const int lock = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.start(vorn_alone()));
  ASSERT_TRUE(h.wait_file(h.out_dir() / "rc", kDeadline));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << "the 50 checks, 100 ms apart";
  EXPECT_EQ(out("rc"), "1");
  EXPECT_NE(out("stderr").find("Failed to start daemon. It said:\n  Error: "), std::string::npos) << out("stderr");
  EXPECT_NE(out("stderr").find("Start it manually with:\nvorn "), std::string::npos) << out("stderr");
  EXPECT_NE(out("stderr").find(" daemon --socket-dir " + shell_quote(h.sock_dir().string()) + "\n"),
            std::string::npos)
      << out("stderr");
  EXPECT_TRUE(daemons_of(h.sock_dir()).empty());
  ::close(lock);
}

}  // namespace
}  // namespace default_web_test
