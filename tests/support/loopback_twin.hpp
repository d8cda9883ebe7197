// Another local user on the loopback twin of a server's port: "localhost"
// resolves to both 127.0.0.1 and ::1, and a browser opens whichever answers.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "other_user.hpp"

namespace vorn_test {

// Whether `user` can listen on [::1]:port (the attempt is closed at once).
inline bool can_listen_on_ipv6_loopback(const OtherUser& user, std::uint16_t port) {
  const auto run = user.run("python3 -c 'import socket\ns=socket.socket(socket.AF_INET6)\ns.bind((\"::1\"," +
                            std::to_string(port) + "))\ns.listen()\nprint(\"listening\")'");
  return run.out.find("listening") != std::string::npos;
}

// A port free on both 127.0.0.1 and ::1 at the time of the call.
inline std::uint16_t free_port_on_both_loopbacks() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int v4 = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(v4, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::getsockname(v4, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_addr = in6addr_loopback;
    b.sin6_port = a.sin_port;
    const bool both = ::bind(v6, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    ::close(v4);
    ::close(v6);
    if (both) return ntohs(a.sin_port);
  }
  ADD_FAILURE() << "no port free on both loopback addresses";
  return 0;
}

// Holds [::1]:port as `user` for `seconds` on a thread of its own; ready()
// tells when it listens.
class TwinHolder {
 public:
  TwinHolder(const OtherUser& user, std::uint16_t port, int seconds)
      : port_(port), thread_([&user, port, seconds] {
          user.run("python3 -c 'import socket,time\ns=socket.socket(socket.AF_INET6)\ns.bind((\"::1\"," +
                   std::to_string(port) + "))\ns.listen()\ntime.sleep(" + std::to_string(seconds) + ")'");
        }) {}
  ~TwinHolder() { thread_.join(); }
  TwinHolder(const TwinHolder&) = delete;
  TwinHolder& operator=(const TwinHolder&) = delete;

  // Waits until a connection to [::1]:port succeeds.
  bool ready() const {
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
      sockaddr_in6 b{};
      b.sin6_family = AF_INET6;
      b.sin6_addr = in6addr_loopback;
      b.sin6_port = htons(port_);
      const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
      ::close(fd);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

 private:
  std::uint16_t port_;
  std::thread thread_;
};

}  // namespace vorn_test
