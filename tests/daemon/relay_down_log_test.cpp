// A WalletConnect relay that cannot be reached shows in the daemon's default
// log under the actor's own target, so a person can see why no DApp connects.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "daemon_process.hpp"
#include "log_lines.hpp"
#include "../support/temp_dir.hpp"

namespace dadur::test {
namespace {

// A loopback port bound but never listening: connections to it are refused
// for as long as this holds it.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len), 0);
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  unsigned short port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

TEST(WalletConnectRelayDown, DefaultLogShowsTheFailureUnderTheActorTarget) {
  vorn_test::TempDir root("vorn-wc-down");
  RefusingPort relay;
  ASSERT_NE(relay.port(), 0);
  ProcessOptions options;
  options.home = root.path() / "home";
  options.stderr_file = root.path() / "daemon.err";
  options.extra_env = {"VORN_WC_RELAY_URL=ws://127.0.0.1:" + std::to_string(relay.port())};
  VornProcess daemon({"daemon", "--socket-dir", (root.path() / "sock").string()}, options);
  std::string level;
  EXPECT_TRUE(eventually([&] {
    level = level_of_line(daemon.stderr_text(), "vorn_service::wc_actor", "Failed to connect to WalletConnect relay: ");
    return !level.empty();
  })) << daemon.stderr_text();
  EXPECT_EQ(level, "ERROR");
  ::kill(daemon.pid(), SIGTERM);
  EXPECT_EQ(daemon.wait_exit(std::chrono::seconds(30)), 0);
}

}  // namespace
}  // namespace dadur::test
