// A suspended daemon whose socket's queue is full takes no connection at all:
// every interface, the running web's answers and event stream included,
// refuses it within its limit as a daemon that does not answer, saying it is
// suspended and how to stop it, never as another user's; the printed stop ends
// it, and the next daemon serves that web again.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../daemon/daemon_process.hpp"
#include "../support/full_queue.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "client/suspended_process.hpp"
#include "core/shell_word.hpp"
#include "proto/daemon_status.hpp"

namespace unaccepted_daemon_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dadur::test::eventually;
using dadur::test::ProcessOptions;
using dadur::test::VornProcess;

// A loopback port nothing listens on at the moment.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string fetched(const std::string& url, const std::string& options = "") {
  return vorn_test::run_shell("curl -s --max-time 60 " + options + " " + url).out;
}

bool answers_status(const fs::path& socket) {
  const auto reply =
      dadur::test::command_at(socket, zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}});
  return reply && reply->status == zere_zover::DaemonResponseStatus::Ok;
}

TEST(UnacceptedDaemon, ASuspendedDaemonWithItsQueueFullIsRefusedByEveryInterfaceWithItsStop) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", sockets = dir.path() / "s", socket = sockets / "vorn.sock";
  // `vorn` on the search path as the human has it, and a desktop opener that opens nothing.
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  fs::create_directories(dir.path() / "home");
  fs::create_symlink(vorn_test::vorn_executable(), bin / "vorn");
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string search_path = "PATH=" + bin.string() + ":/usr/bin:/bin";
  auto options = [&](const std::string& name) {
    return ProcessOptions{dir.path() / "home", dir.path() / (name + ".err"), std::nullopt, {search_path}};
  };
  const std::vector<std::string> daemon_args{"--data-dir", own.string(), "daemon", "--socket-dir", sockets.string()};

  auto daemon = std::make_unique<VornProcess>(daemon_args, options("daemon"));
  ASSERT_TRUE(eventually([&] { return answers_status(socket); }, 60s)) << daemon->stderr_text();
  const std::string url = "http://127.0.0.1:" + std::to_string(free_port());
  VornProcess web({"--data-dir", own.string(), "web", "--bind", url.substr(7), "--socket-dir", sockets.string()},
                  options("web"));
  ASSERT_TRUE(eventually([&] { return fetched(url + "/api/wallets").find("\"ok\":true") != std::string::npos; }, 60s))
      << web.stderr_text();

  ASSERT_EQ(::kill(daemon->pid(), SIGSTOP), 0);
  ASSERT_TRUE(eventually([&] { return ziza_dodezi::process_suspended(daemon->pid()); }));
  ASSERT_GE(vorn_test::fill_queue(socket).value_or(0), 1);

  const std::string pid = std::to_string(daemon->pid());
  const std::string said = "this interface was given the database " + (own / "vorn.db").string() +
                           ", but the daemon in " + sockets.string() + " does not say which database it serves: ";
  const std::string suspended = "the daemon (PID " + pid + ") is suspended";
  const std::string way_out = "vorn daemon --stop --socket-dir " + vorn_core::shell_word(sockets.string());

  // The web already serving: its answers and its event stream.
  const std::string wallets = fetched(url + "/api/wallets");
  EXPECT_NE(wallets.find("{\"error\":\"" + said), std::string::npos) << wallets;
  EXPECT_NE(wallets.find(suspended), std::string::npos) << wallets;
  EXPECT_NE(wallets.find("\\n" + way_out + "\",\"ok\":false}"), std::string::npos) << wallets;
  EXPECT_EQ(wallets.find("another user"), std::string::npos) << wallets;
  const std::string events = fetched(url + "/api/events", "-N");
  EXPECT_NE(events.find("event: error\ndata: " + said), std::string::npos) << events;
  EXPECT_NE(events.find(suspended), std::string::npos) << events;
  EXPECT_TRUE(events.ends_with("\ndata: " + way_out + "\n\n")) << events;
  EXPECT_EQ(events.find("another user"), std::string::npos) << events;

  // `vorn tui`, `vorn web` and `vorn`, the three at once.
  const std::vector<std::vector<std::string>> modes = {
      {"--socket-path", socket.string(), "tui"},
      {"web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()},
      {"--socket-path", socket.string()},
  };
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<VornProcess>> interfaces;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    std::vector<std::string> args{"--data-dir", own.string()};
    args.insert(args.end(), modes[i].begin(), modes[i].end());
    interfaces.push_back(std::make_unique<VornProcess>(args, options("interface" + std::to_string(i))));
  }
  for (std::size_t i = 0; i < modes.size(); ++i) {
    SCOPED_TRACE(modes[i].back());
    // Not the minutes a connect without a limit waits.
    EXPECT_EQ(interfaces[i]->wait_exit(60s), std::optional<int>(1)) << interfaces[i]->stderr_text();
    const std::string err = interfaces[i]->stderr_text();
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_NE(err.find(suspended), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("; or stop that daemon, then start again\"\n" + way_out + "\n")) << err;
    EXPECT_EQ(err.find("another user"), std::string::npos) << err;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);

  // Pasted into a shell as printed, the stop ends it.
  const auto stopped = vorn_test::run_shell(search_path + " " + way_out);
  EXPECT_EQ(stopped.status, 0) << stopped.out;
  EXPECT_NE(stopped.out.find("It was suspended: resumed it (SIGCONT) so that it stops"), std::string::npos)
      << stopped.out;
  EXPECT_NE(stopped.out.find("Daemon stopped (PID " + pid + ")"), std::string::npos) << stopped.out;
  EXPECT_EQ(daemon->wait_exit(60s), std::optional<int>(0)) << daemon->stderr_text();

  // The next start works, and the web that was refused serves again beside it.
  daemon = std::make_unique<VornProcess>(daemon_args, options("next-daemon"));
  ASSERT_TRUE(eventually([&] { return answers_status(socket); }, 60s)) << daemon->stderr_text();
  EXPECT_TRUE(eventually([&] { return fetched(url + "/api/wallets").find("\"ok\":true") != std::string::npos; }, 60s));
  ::kill(web.pid(), SIGTERM);
  web.wait_exit(60s);
  ::kill(daemon->pid(), SIGTERM);
  EXPECT_EQ(daemon->wait_exit(60s), std::optional<int>(0)) << daemon->stderr_text();
}

}  // namespace
}  // namespace unaccepted_daemon_test
