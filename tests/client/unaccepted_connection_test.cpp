// A listener that takes no connection (suspended, its queue full) is a daemon
// that does not answer: a connection to it ends at the limit as one not made,
// never as one made to a peer without an owner (another user), and whether it
// is suspended is still told with its queue full.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "../support/full_queue.hpp"
#include "../support/temp_dir.hpp"
#include "client/connection.hpp"
#include "client/daemon_trust.hpp"
#include "client/served_database.hpp"
#include "client/socket_paths.hpp"
#include "client/suspended_process.hpp"

namespace unaccepted_connection_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) ADD_FAILURE() << "socket path too long: " << text;
  std::memcpy(address.sun_path, text.c_str(), std::min(text.size() + 1, sizeof address.sun_path - 1));
  return address;
}

// A socket listening at `path` that never accepts; its queue takes one connection.
int listener_at(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(path);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  EXPECT_EQ(::listen(fd, 0), 0) << std::strerror(errno);
  return fd;
}

TEST(UnacceptedConnection, AFullQueueEndsTheConnectAtItsLimitAsADaemonThatDoesNotAnswer) {
  vorn_test::TempDir dir;
  const fs::path socket = dir.path() / "vorn.sock";
  const int listener = listener_at(socket);
  ASSERT_GE(vorn_test::fill_queue(socket).value_or(0), 1);

  const auto started = std::chrono::steady_clock::now();
  const auto reply = ziza_dodezi::request_once(
      socket, zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}},
      {.connect_timeout = std::chrono::milliseconds(600), .reply_timeout = std::chrono::milliseconds(600)});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ziza_dodezi::DaemonClientError::Kind::Connect) << reply.error().to_string();
  EXPECT_TRUE(reply.error().io.timed_out) << reply.error().to_string();
  EXPECT_EQ(reply.error().to_string(),
            "Connection failed: timed out after 600 ms waiting for the daemon to take the connection");
  EXPECT_GE(took, 500ms);  // it waited for the listener, rather than taking the connection as made
  EXPECT_LT(took, 60s);
  // Judged as a daemon that cannot say which file it serves: refused with its stop.
  EXPECT_TRUE(ziza_dodezi::took_no_connection(reply.error()));
  const ziza_dodezi::ServedAnswer served = ziza_dodezi::served_answer_of(reply);
  ASSERT_FALSE(served);
  EXPECT_TRUE(served.error().cannot_say);
  ::close(listener);
}

// A socket that never connected has no other end: refused as one whose owner
// cannot be told, never as another user's.
TEST(UnacceptedConnection, ASocketWithoutAPeerIsNotNamedAnotherUsers) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  const auto judged = ziza_dodezi::check_daemon_end(fd, "/run/x/vorn.sock");
  ASSERT_FALSE(judged);
  EXPECT_EQ(judged.error().find("another user"), std::string::npos) << judged.error();
  EXPECT_TRUE(judged.error().starts_with("cannot tell who serves the socket /run/x/vorn.sock")) << judged.error();
  ::close(fd);
}

// A suspended process listening in a socket directory whose pid file names it:
// told suspended with its queue full as before it filled; a pid file naming
// another process of the user's is not believed.
TEST(UnacceptedConnection, ASuspendedListenerIsToldSuspendedWithItsQueueFull) {
  vorn_test::TempDir dir;
  const fs::path socket = dir.path() / "vorn.sock";
  const int listener = listener_at(socket);
  const pid_t holder = ::fork();
  if (holder == 0) {
    for (;;) ::pause();
  }
  ASSERT_GT(holder, 0);
  ::close(listener);  // the child alone holds it
  const pid_t other = ::fork();
  if (other == 0) {
    for (;;) ::pause();
  }
  ASSERT_GT(other, 0);
  ASSERT_EQ(::kill(holder, SIGSTOP), 0);
  ASSERT_EQ(::kill(other, SIGSTOP), 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!(ziza_dodezi::process_suspended(holder) && ziza_dodezi::process_suspended(other)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(ziza_dodezi::process_suspended(holder));
  ASSERT_GE(vorn_test::fill_queue(socket).value_or(0), 1);

  std::ofstream(ziza_dodezi::pid_file_path(dir.path())) << holder << "\n";
  EXPECT_EQ(ziza_dodezi::suspended_listener(socket), holder);
  std::ofstream(ziza_dodezi::pid_file_path(dir.path())) << other << "\n";
  EXPECT_EQ(ziza_dodezi::suspended_listener(socket), std::nullopt);

  for (const pid_t pid : {holder, other}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace
}  // namespace unaccepted_connection_test
