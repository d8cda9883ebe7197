// A flood of agents against a daemon and a bridge run as processes: parked
// agent requests, idle HTTP connections and unfinished lines, with what the
// processes spend meanwhile. Shared by the flood test and the flood benchmark.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dadur::flood {

// Descriptors of this process; raised as far as the hard limit allows.
inline void raise_open_files_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A port the kernel had free a moment ago.
inline unsigned short free_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline int connect_unix(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline int connect_tcp(unsigned short port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether something listens on the port yet.
inline bool accepts_tcp(unsigned short port) {
  const int fd = connect_tcp(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

// Open descriptors closed together.
class Fds {
 public:
  ~Fds() { close_all(); }
  void add(int fd) {
    if (fd >= 0) fds_.push_back(fd);
  }
  void close_all() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }
  std::size_t size() const { return fds_.size(); }
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;
};

// `count` agents, each with one request that waits for the human (or that
// the daemon refuses once its cap is reached); request ids are `id_prefix`
// and a number from 0.
inline void park_agents(Fds& fds, const std::filesystem::path& agent_socket, int count,
                        const std::string& id_prefix = "flood-") {
  for (int i = 0; i < count; ++i) {
    const int fd = connect_unix(agent_socket);
    if (fd < 0) continue;
    const std::string line =
        R"j({"type":"wallet_list","request_id":")j" + id_prefix + std::to_string(i) + "\"}\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    fds.add(fd);
  }
}

inline void idle_tcp(Fds& fds, unsigned short port, int count) {
  for (int i = 0; i < count; ++i) fds.add(connect_tcp(port));
}

// Each connection sends up to `bytes` of one line without its end, as far as
// the daemon reads; gives up after `limit`.
inline void unfinished_lines(Fds& fds, const std::filesystem::path& agent_socket, int count, std::size_t bytes,
                             std::chrono::seconds limit) {
  std::vector<std::size_t> sent;
  for (int i = 0; i < count; ++i) {
    const int fd = connect_unix(agent_socket);
    if (fd < 0) continue;
    fds.add(fd);
    sent.push_back(0);
  }
  const std::string chunk(64 * 1024, 'a');
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Stops once nothing moved for two seconds: the daemon reads no more.
  int still_rounds = 0;
  while (still_rounds < 40 && std::chrono::steady_clock::now() < deadline) {
    bool progress = false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (sent[i] >= bytes) continue;
      const auto n = ::send(fds.fds()[i], chunk.data(), std::min(chunk.size(), bytes - sent[i]),
                            MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent[i] += static_cast<std::size_t>(n);
        progress = true;
      } else if (n < 0 && errno != EAGAIN) {
        sent[i] = bytes;  // refused and closed by the daemon
      }
    }
    still_rounds = progress ? 0 : still_rounds + 1;
    if (!progress) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// user+system CPU time of a process, in clock ticks.
inline long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Resident memory of a process in KiB.
inline long rss_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

inline std::uintmax_t file_size(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(i, values.size() - 1)];
}

}  // namespace dadur::flood
