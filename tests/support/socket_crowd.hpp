// A crowd of established loopback TCP sockets held by child processes, so
// that the machine's socket table is as large as a busy host's. Each child
// holds what its open-files limit allows; the crowd ends with the object.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorn_test {

class SocketCrowd {
 public:
  // `sockets` sockets in all (two per connection). False from ready() when a
  // child could not hold its share.
  explicit SocketCrowd(std::size_t sockets) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const std::size_t per_child = std::max<std::size_t>((static_cast<std::size_t>(limit.rlim_max) - 64) / 2 * 2, 2);
    for (std::size_t left = sockets; left > 0;) {
      const std::size_t share = std::min(left, per_child);
      left -= share;
      int ready[2];
      if (::pipe(ready) != 0) {
        ok_ = false;
        return;
      }
      const pid_t pid = ::fork();
      if (pid == 0) hold(share, ready[1]);
      ::close(ready[1]);
      char answer = 0;
      ok_ = ok_ && pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
      ::close(ready[0]);
      children_.push_back(pid);
    }
  }
  ~SocketCrowd() {
    for (pid_t pid : children_) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  SocketCrowd(const SocketCrowd&) = delete;
  SocketCrowd& operator=(const SocketCrowd&) = delete;

  bool ready() const { return ok_; }

 private:
  // Only plain system calls: the parent may have threads.
  [[noreturn]] static void hold(std::size_t sockets, int ready) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener, 4096) == 0 &&
              ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    for (std::size_t held = 0; ok && held + 1 < sockets; held += 2) {
      const int client = ::socket(AF_INET, SOCK_STREAM, 0);
      ok = client >= 0 && ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           ::accept(listener, nullptr, nullptr) >= 0;
    }
    const char answer = ok ? 'y' : 'n';
    (void)!::write(ready, &answer, 1);
    for (;;) ::pause();
  }

  std::vector<pid_t> children_;
  bool ok_ = true;
};

}  // namespace vorn_test
