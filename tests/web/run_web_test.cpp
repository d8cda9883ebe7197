#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/shell_word.hpp"
#include "web/run_web.hpp"
#include "web/server.hpp"
#include "web_harness.hpp"

namespace {

// The start command is printed as the caller made it (with the root options
// this interface was given).
TEST(RunWeb, WithoutDaemonItStopsBeforeBindingWithTheCommandItWasGiven) {
  vorn_test::TempDir dir;
  const vorn_web::DaemonNeeded needed{dir.path() / "vorn.db", "vorn --data-dir '/my data' daemon --socket-dir '/s'"};
  EXPECT_EXIT((void)vorn_web::run_web("127.0.0.1:0", dir.path(), needed), ::testing::ExitedWithCode(1),
              "Daemon not running\\. Start it with: vorn --data-dir '/my data' daemon --socket-dir '/s'"
              "\nThe web UI requires the daemon to be running\\.");
}

// A daemon that says which file it serves, with its pid file.
struct StatusDaemon {
  explicit StatusDaemon(const std::filesystem::path& served)
      : daemon(webtest::answer_ok(webtest::status_naming(served))) {
    std::ofstream(daemon.dir.path() / "dadur.pid") << ::getpid() << "\n";
  }
  webtest::FakeDaemon daemon;
};

// The pages show what the daemon says: beside a daemon that serves another
// file than the one this interface was given, nothing is bound, and the
// refusal names both files and how to stop that daemon.
TEST(RunWeb, ADaemonServingAnotherDatabaseIsRefusedBeforeBinding) {
  vorn_test::TempDir files;
  const auto served = files.path() / "served.db";
  const auto given = files.path() / "given.db";
  std::ofstream(served) << "x";
  StatusDaemon status(served);
  const auto& dir = status.daemon.dir;
  // In a child of its own, as every run: the process's logging is set up once.
  EXPECT_EXIT(
      {
        bool opened = false;
        auto result = vorn_web::run_web("127.0.0.1:0", dir.path(), {given, "vorn daemon"},
                                        [&opened](const std::string&) { opened = true; });
        // The refusal's text, then its command on a line of its own, as the mode prints them.
        const auto said = vorn_core::split_commands(result ? std::string("ok") : result.error());
        std::cerr << "returned: " << said.text;
        for (const auto& command : said.commands) std::cerr << "\n" << command;
        std::cerr << " opened: " << opened << std::endl;
        std::exit(result ? 0 : 3);
      },
      ::testing::ExitedWithCode(3),
      "returned: this interface was given the database " + given.string() + " \\(not there yet\\), but the daemon in " +
          dir.path().string() + " serves " + served.string() +
          "; stop that daemon, or give this interface a socket directory of its own\n"
          "vorn daemon --stop --socket-dir '" + dir.path().string() + "' opened: 0");
}

// The "running at" line comes only once the address is held: before, it could
// send the human to whoever holds the port. The failure names the address.
TEST(RunWeb, AddressInUseIsNamedAndNoRunningLineIsWritten) {
  vorn_test::TempDir files;
  const auto db = files.path() / "vorn.db";
  std::ofstream(db) << "x";
  StatusDaemon status(db);
  const auto& dir = status.daemon.dir;
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const std::string port = std::to_string(taken.local_endpoint().port());
  EXPECT_EXIT(
      {
        std::ostringstream printed;
        std::cout.rdbuf(printed.rdbuf());
        bool opened = false;
        auto result = vorn_web::run_web("127.0.0.1:" + port, dir.path(), {db, "vorn daemon"},
                                        [&opened](const std::string&) { opened = true; });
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
