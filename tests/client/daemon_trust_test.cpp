// A client connects only through a socket directory of its user's own, and only
// to a daemon that runs under its user's uid; otherwise it stops with a text
// that names the directory and how to choose another.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "../support/temp_dir.hpp"
#include "client/connection.hpp"
#include "client/daemon_trust.hpp"

namespace {

namespace asio = boost::asio;
using ziza_dodezi::DaemonClient;
using ziza_dodezi::DaemonClientError;

std::expected<vorn_json::Value, DaemonClientError> status_at(const std::filesystem::path& socket) {
  return ziza_dodezi::request_once(socket, zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}},
                                   {.connect_timeout = std::chrono::milliseconds(2000),
                                    .reply_timeout = std::chrono::milliseconds(2000)});
}

TEST(DaemonTrust, ADirectoryOfAnotherUserIsRefusedBeforeConnecting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  vorn_test::TempDir dir;
  const auto squatted = dir.path() / "vorn";
  ASSERT_EQ(::mkdir(squatted.c_str(), 0755), 0);
  ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
  const auto reply = status_at(squatted / "vorn.sock");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().to_string(), "Unsafe socket directory: socket directory " + squatted.string() +
                                           " is owned by another user; choose another socket directory with "
                                           "VORN_SOCKET_DIR");
}

TEST(DaemonTrust, ADirectoryOthersMayWriteIsRefused) {
  vorn_test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  auto checked = ziza_dodezi::check_client_socket_dir(dir.path());
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "socket directory " + dir.path().string() +
                                 " is writable by other users; choose another socket directory with VORN_SOCKET_DIR");
  // No directory yet where others may write: a daemon would not make it there
  // (another user could swap it), so it is refused naming that place.
  const auto absent = ziza_dodezi::check_client_socket_dir(dir.path() / "absent");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().starts_with("socket directory " + (dir.path() / "absent").string() +
                                         " could be replaced by another user: " + dir.path().string() +
                                         " is writable by other users (owner "))
      << absent.error();
  EXPECT_TRUE(absent.error().ends_with(", mode 0777); choose another socket directory with VORN_SOCKET_DIR"))
      << absent.error();
  // In a private place: nothing to trust or distrust yet (a daemon started for it makes it private).
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  EXPECT_TRUE(ziza_dodezi::check_client_socket_dir(dir.path() / "absent"));
}

// The directory is ours, but the listening end belongs to another uid.
TEST(DaemonTrust, ADaemonOfAnotherUserIsRefusedAfterConnecting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  vorn_test::TempDir dir;
  const auto path = dir.path() / "vorn.sock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only plain system calls in the child of a threaded process. The socket's
    // owner is who called listen().
    ::close(ready[0]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.string().size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    if (::listen(fd, 4) != 0) ::_exit(4);
    (void)::write(ready[1], "r", 1);
    const int served = ::accept(fd, nullptr, nullptr);
    // An answer a real daemon would give: the client must not believe it.
    static const char kLine[] = "{\"id\":\"x\",\"status\":\"ok\",\"data\":{}}\n";
    if (served >= 0) (void)::write(served, kLine, sizeof kLine - 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  const auto reply = status_at(path);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().to_string(), "Unsafe socket directory: the socket " + path.string() +
                                           " is served by another user (uid 65534); choose another socket "
                                           "directory with VORN_SOCKET_DIR");
}

}  // namespace
