// A one-thread HTTP/1.1 server on a free 127.0.0.1 port that answers every
// request with a set reply and remembers what it was asked. Stops with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorn_service::test {

// Serves one connection at a time and reads only the request head; any body is left unread.
class FakeHttpServer {
 public:
  struct Seen {
    std::string method;
    std::string target;
    std::string head;  // the whole request head
  };

  FakeHttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads it back, so port_ is known
    // before the serving thread starts.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, so fd_ and port_ are already set when serve() runs.
    thread_ = std::thread([this] { serve(); });
  }
  // The accept loop notices stop_ within its 20 ms poll, and a held request stops waiting too. The
  // join comes before the close, so the thread never polls a closed socket.
  ~FakeHttpServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Applies to every response built after this call. The status line is given without the
  // "HTTP/1.1 " prefix, which serve() adds.
  void reply(std::string status_line, std::string body) {
    std::lock_guard g(mu_);
    status_line_ = std::move(status_line);
    body_ = std::move(body);
  }
  // While held, a request is read and remembered but not answered.
  void hold() { held_ = true; }
  void release() { held_ = false; }
  std::vector<Seen> seen() const {
    std::lock_guard g(mu_);
    return seen_;
  }

 private:
  // Reads until the blank line that ends the head, waiting at most 2 s for each chunk. The request
  // is recorded even when the head is cut short by a timeout or a closed peer.
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short timeout bounds how long a stop takes.
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::string response;
      {
        std::lock_guard g(mu_);
        // Splits on the first two spaces: "POST /v1/register HTTP/1.1" gives method "POST" and
        // target "/v1/register".
        auto sp1 = head.find(' ');
        auto sp2 = head.find(' ', sp1 + 1);
        seen_.push_back(Seen{head.substr(0, sp1), head.substr(sp1 + 1, sp2 - sp1 - 1), head});
        // Content-Length plus Connection: close, followed by closing the socket, tell the client
        // where the reply ends.
        response = "HTTP/1.1 " + status_line_ + "\r\nContent-Length: " + std::to_string(body_.size()) +
                   "\r\nConnection: close\r\n\r\n" + body_;
      }
      while (held_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  // Both flags are atomic because the test thread sets them while the serving thread reads them.
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_{false};
  std::thread thread_;
  // Guards status_line_, body_ and seen_; it is mutable so that seen() can lock it while const.
  mutable std::mutex mu_;
  std::string status_line_ = "200 OK";
  std::string body_ = "{}";
  std::vector<Seen> seen_;
};

}  // namespace vorn_service::test
