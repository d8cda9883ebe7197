// A Unix socket's queue filled with connections its listener never takes,
// each closed at once, as the interfaces' and pages' attempts leave them
// beside a suspended daemon, until the socket takes no more.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn_test {

// How many connections were left in the queue; none when it never refused one
// as full (EAGAIN), or the socket could not be reached at all.
inline std::optional<int> fill_queue(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket.string();
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (int left = 0; left < 1'000'000; ++left) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const int made = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    if (made != 0) return error == EAGAIN ? std::optional<int>(left) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vorn_test
