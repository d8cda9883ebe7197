#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "web/run_web.hpp"
#include "web/server.hpp"
#include "web_harness.hpp"

namespace {

TEST(RunWeb, WithoutDaemonItStopsBeforeBinding) {
  vorn_test::TempDir dir;
  EXPECT_EXIT((void)vorn_web::run_web("127.0.0.1:0", dir.path()), ::testing::ExitedWithCode(1),
              "Daemon not running\\. Start it with: vorn daemon --socket-dir " + dir.path().string() +
                  "\nThe web UI requires the daemon to be running\\.");
}

// The "running at" line comes only once the address is held: before, it could
// send the human to whoever holds the port. The failure names the address.
TEST(RunWeb, AddressInUseIsNamedAndNoRunningLineIsWritten) {
  vorn_test::TempDir dir;
  std::ofstream(dir.path() / "dadur.pid") << ::getpid() << "\n";
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  EXPECT_EXIT(
      {
        std::ostringstream printed;
        std::cout.rdbuf(printed.rdbuf());
        bool opened = false;
        auto result = vorn_web::run_web("127.0.0.1:" + port, dir.path(), [&opened](const std::string&) { opened = true; });
        std::cerr << "returned: " << (result ? std::string("ok") : result.error()) << " printed: [" << printed.str()
                  << "] opened: " << opened << std::endl;
        std::exit(result ? 0 : 3);
      },
      ::testing::ExitedWithCode(3),
      "returned: cannot listen on 127\\.0\\.0\\.1:" + port + ": Address already in use \\(os error 98\\) printed: \\[\\] opened: 0");
}

TEST(RunWeb, BindAddressTexts) {
  struct Case {
    std::string text;
    std::string shown;  // empty: refused
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:8080", "127.0.0.1:8080", true},
      {"[::1]:8080", "[::1]:8080", true},
      {"0.0.0.0:9000", "0.0.0.0:9000", false},
      {"::1:8080", "", false},
      {"localhost:8080", "", false},
      {"127.0.0.1", "", false},
      {"127.0.0.1:65536", "", false},
  };
  for (const auto& c : cases) {
    auto parsed = vorn_web::parse_bind_address(c.text);
    if (c.shown.empty()) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->to_string(), c.shown);
    EXPECT_EQ(parsed->is_loopback(), c.loopback) << c.text;
  }
}

}  // namespace
