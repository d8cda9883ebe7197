// A line server on a Unix socket that runs in a child process: for each line
// received it writes back what `answer` returns. Tests that scan their own
// memory for a secret use it as the daemon, so that the stand-in's own copies
// of requests and answers are not in the scanned process. Ends with the test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vorn_test {

class ForkedLineServer {
 public:
  using Answer = std::function<std::string(std::string_view line)>;

  ForkedLineServer(const std::filesystem::path& socket_path, const Answer& answer) {
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(listener, 16), 0);
    pid_ = ::fork();
    EXPECT_GE(pid_, 0);
    if (pid_ == 0) serve(listener, answer);
    ::close(listener);
  }
  ~ForkedLineServer() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ForkedLineServer(const ForkedLineServer&) = delete;
  ForkedLineServer& operator=(const ForkedLineServer&) = delete;

 private:
  [[noreturn]] static void serve(int listener, const Answer& answer) {
    for (;;) {
      const int connection = ::accept(listener, nullptr, nullptr);
      if (connection < 0) continue;
      std::string pending;
      char chunk[4096];
      for (ssize_t n; (n = ::read(connection, chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
          const std::string reply = answer(std::string_view(pending).substr(0, end));
          pending.erase(0, end + 1);
          (void)!::write(connection, reply.data(), reply.size());
        }
      }
      ::close(connection);
    }
  }
  pid_t pid_ = -1;
};

}  // namespace vorn_test
