#include "client/suspended_process.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

namespace ziza_dodezi {

bool process_suspended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text(std::istreambuf_iterator<char>(stat), {});
  // "1234 (name) T 1 ...": the name may hold spaces and parentheses.
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'T';
}

std::optional<pid_t> suspended_listener(const std::filesystem::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Without waiting: a suspended listener's queue may be full.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  ucred cred{};
  socklen_t size = sizeof cred;
  const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0;
  ::close(fd);
  if (!known || cred.uid != ::geteuid() || cred.pid <= 0 || !process_suspended(cred.pid)) return std::nullopt;
  return cred.pid;
}

std::string suspended_and_how_to_resume(pid_t pid) {
  return fmt::format("is suspended (stopped, as Ctrl-Z stops it): resume it with `fg` in the shell it runs in, or "
                     "with `kill -CONT {}`",
                     pid);
}

}  // namespace ziza_dodezi
