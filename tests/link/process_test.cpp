// The bridge as a process: HTTP mode announces where it listens and stops
// cleanly on Ctrl-C; stdio mode ends with its input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <regex>
#include <thread>

#include "fake_daemon.hpp"
#include "test_paths.hpp"

// The test's own environment is passed to each spawned bridge, so whatever a test sets there
// before spawning, such as the socket path, reaches the child.
extern char** environ;

namespace {

// A spawned bridge and the test's ends of its two pipes; the test must close both descriptors and
// reap the pid with wait_exit.
struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int err = -1;  // its standard error
};

// Standard input and standard error go through pipes and standard output is discarded. The file
// actions run in the child in order: the child's pipe ends are duplicated onto 0 and 2, then the
// test's ends are closed in the child. Without those closes, the child would hold the write end of
// its own input pipe, and closing c.in in the test would never give it end of input.
Child spawn(std::vector<std::string> args) {
  int in[2], err[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<char*> argv;
  // argv[0] is the program path. args is taken by value, so it can be changed here, and its
  // strings stay alive until posix_spawn has copied argv.
  args.insert(args.begin(), LINK_PEER_SERVER);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Child c;
  EXPECT_EQ(posix_spawn(&c.pid, LINK_PEER_SERVER, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(err[1]);
  // Only the write end of the input pipe and the read end of the error pipe stay open here. The
  // test's copies of the child's ends were closed just above, so reads on err reach end of file
  // once the child exits.
  c.in = in[1];
  c.err = err[0];
  return c;
}

// Standard error up to a line that matches, or everything until it closes.
std::string read_until(int fd, const std::regex& pattern, std::smatch* match = nullptr) {
  static std::string text;  // one child per test at a time
  // The static buffer is cleared on each call, so text left from an earlier call never satisfies
  // the pattern; the caller gets a copy.
  text.clear();
  char buf[512];
  for (;;) {
    std::smatch m;
    // The whole accumulated text is searched before each read, so a match split across two reads
    // is still found.
    if (std::regex_search(text, m, pattern)) {
      if (match) *match = m;
      return text;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file (0) or a read error (-1) returns what has arrived without filling match; callers
    // check match.empty() to tell this case apart.
    if (n <= 0) return text;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

std::string read_all(int fd) {
  std::string text;
  char buf[512];
  // Blocks until the child closes standard error, which in these tests happens when it exits.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A normal exit gives its exit code; death by a signal gives -1, so a bridge killed by SIGINT
  // instead of shutting down fails the == 0 check.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BridgeProcess, HttpStopsOnInterrupt) {
  const auto dir = link_test::make_private_dir();
  link_test::SocketPathEnv env((dir / "link.sock").string());
  // Port 0 lets the operating system pick a free port; the real one is read back from the log.
  Child c = spawn({"http", "127.0.0.1:0"});
  std::smatch m;
  const std::string log = read_until(c.err, std::regex("Listening on 127\\.0\\.0\\.1:([0-9]+)"), &m);
  ASSERT_FALSE(m.empty()) << log;
  EXPECT_NE(log.find("Starting VORN Link server (HTTP) on 127.0.0.1:0"), std::string::npos);
  // Capture group 1 holds only digits, so stoi cannot fail here; the cast assumes a valid port
  // number.
  const auto port = static_cast<unsigned short>(std::stoi(m[1]));

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket s(io);
  s.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  const std::string req =
      "GET /health HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  boost::asio::write(s, boost::asio::buffer(req));
  std::string answer;
  boost::system::error_code ec;
  // "Connection: close" makes the server close after its answer, so this read ends at end of
  // stream; ec takes the end-of-file error that read reports there, instead of letting it throw.
  boost::asio::read(s, boost::asio::dynamic_buffer(answer), ec);
  // No daemon is started at the socket path in the fresh directory, and /health is expected to
  // answer 503 in that state.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 503")) << answer;

  ::kill(c.pid, SIGINT);
  // Everything written to standard error after the interrupt is collected before reaping, because
  // read_all only returns once the child closes it.
  const std::string rest = read_all(c.err);
  EXPECT_NE(rest.find("Shutting down HTTP server"), std::string::npos) << rest;
  EXPECT_EQ(wait_exit(c.pid), 0);
  ::close(c.in);
  ::close(c.err);
  std::filesystem::remove_all(dir);
}

TEST(BridgeProcess, StdioEndsWithItsInput) {
  // A complete handshake (initialize, then the initialized notification) followed by end of input
  // must end the bridge with status 0.
  Child ok = spawn({"stdio"});
  const std::string lines =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n";
  ASSERT_EQ(::write(ok.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(ok.in);
  // Closing the input pipe is what ends the child; waiting before the close would block forever.
  EXPECT_EQ(wait_exit(ok.pid), 0);
  ::close(ok.err);

  // Here tools/list arrives before any initialize, and the input stays open. The child is expected
  // to exit on its own with status 1, which is why read_all can return.
  Child early = spawn({"stdio"});
  const std::string tools = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                            "\n";
  ASSERT_EQ(::write(early.in, tools.data(), tools.size()), static_cast<ssize_t>(tools.size()));
  const std::string err = read_all(early.err);
  EXPECT_EQ(wait_exit(early.pid), 1);
  EXPECT_NE(err.find("Error: LinkError(\"initialization failed"), std::string::npos) << err;
  ::close(early.in);
  ::close(early.err);
}

}  // namespace
