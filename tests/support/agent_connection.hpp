// A blocking agent connection with a read time-out, so a missing answer fails
// the test instead of hanging it: raw lines on the agent socket, as an agent
// bridge writes them.
#pragma once

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "proto/mcp_response.hpp"

namespace vorn_test {

class AgentConnection {
 public:
  explicit AgentConnection(const std::filesystem::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~AgentConnection() { close(); }
  bool ok() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  void send_raw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  void send_line(const std::string& line) { send_raw(line + "\n"); }
  // Bytes sent that the daemon has not read yet.
  int unread_by_peer() const {
    int n = -1;
    ::ioctl(fd_, SIOCOUTQ, &n);
    return n;
  }
  // What the agent bridge does after its one line: it still reads the answer.
  void shutdown_send() { ::shutdown(fd_, SHUT_WR); }

  // The next line, or none after `timeout` or at end of stream.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[65536];
      auto n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  std::optional<zere_zover::McpResponse> read_response(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto line = read_line(timeout);
    if (!line) return std::nullopt;
    auto r = zere_zover::mcp_response_from_text(*line);
    EXPECT_TRUE(r.has_value()) << *line;
    if (!r) return std::nullopt;
    return *r;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace vorn_test
