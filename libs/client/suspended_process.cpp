#include "client/suspended_process.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/peer_owner.hpp"
#include "client/socket_paths.hpp"
#include "client/unix_connect.hpp"

namespace ziza_dodezi {

namespace {

// The flag /proc/net/unix shows on a listening socket (__SO_ACCEPTCON).
constexpr unsigned long kListening = 0x10000;

// What /proc/net/unix names the sockets listening at `socket_path` by: their inodes.
std::vector<std::string> listening_inodes(const std::filesystem::path& socket_path) {
  const std::string given = socket_path.string();
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(socket_path, ec).lexically_normal().string();
  std::vector<std::string> inodes;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // "Num RefCount Protocol Flags Type St Inode Path"
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, references, protocol, flags, type, state, inode, path;
    fields >> num >> references >> protocol >> flags >> type >> state >> inode;
    std::getline(fields >> std::ws, path);
    if (path != given && path != absolute) continue;
    if ((std::strtoul(flags.c_str(), nullptr, 16) & kListening) == 0) continue;
    inodes.push_back(inode);
  }
  return inodes;
}

// Whether `pid`, a process of this user's, holds one of `inodes` open.
bool holds_socket(pid_t pid, const std::vector<std::string>& inodes) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (inodes.empty() || ::stat(process.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
  std::error_code ec;
  for (std::filesystem::directory_iterator fd(process / "fd", ec), end; !ec && fd != end; fd.increment(ec)) {
    std::error_code unread;
    const std::string target = std::filesystem::read_symlink(fd->path(), unread).string();
    for (const auto& inode : inodes)
      if (!unread && target == "socket:[" + inode + "]") return true;
  }
  return false;
}

// A listener whose queue is full takes no connection to tell who it is: the
// pid file beside its socket names it, believed only of the process that holds
// the very socket listening there.
std::optional<pid_t> listener_named_by_pid_file(const std::filesystem::path& socket_path) {
  const auto named = pid_file_pid(socket_path.parent_path());
  if (!named || *named == 0) return std::nullopt;
  const auto pid = static_cast<pid_t>(*named);
  if (pid <= 0 || !holds_socket(pid, listening_inodes(socket_path))) return std::nullopt;
  return pid;
}

// The process of this user listening on `socket_path`, told by a connection,
// made without waiting.
std::optional<pid_t> listening_process(const std::filesystem::path& socket_path) {
  const auto address = unix_address(socket_path);
  if (!address) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  const ConnectAttempt attempt = connect_now(fd, *address);
  const auto cred = attempt.step == ConnectStep::Connected ? unix_peer(fd) : std::nullopt;
  ::close(fd);
  switch (attempt.step) {
    case ConnectStep::Connected:
      if (!cred || cred->uid != ::geteuid()) return std::nullopt;
      return cred->pid;
    case ConnectStep::NotTaken:
      return listener_named_by_pid_file(socket_path);
    case ConnectStep::Failed:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool process_suspended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text(std::istreambuf_iterator<char>(stat), {});
  // "1234 (name) T 1 ...": the name may hold spaces and parentheses.
  const auto name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'T';
}

std::optional<pid_t> suspended_listener(const std::filesystem::path& socket_path) {
  const auto listener = listening_process(socket_path);
  if (!listener || !process_suspended(*listener)) return std::nullopt;
  return listener;
}

std::string suspended_and_how_to_resume(pid_t pid) {
  return fmt::format("is suspended (stopped, as Ctrl-Z stops it): resume it with `fg` in the shell it runs in, or "
                     "with `kill -CONT {}`",
                     pid);
}

}  // namespace ziza_dodezi
