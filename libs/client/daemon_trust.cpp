/*
 * Runs the client-side trust checks. The directory check lets a missing directory pass and appends
 * the hint to every other refusal. The peer check compares the uid read from the connected socket
 * with this process's effective uid.
 */
#include "client/daemon_trust.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "client/peer_owner.hpp"
#include "client/socket_dir.hpp"

namespace ziza_dodezi {

std::expected<void, std::string> check_client_socket_dir(const std::filesystem::path& dir) {
  auto checked = check_socket_dir(dir);
  // A missing directory passes: no daemon is listening there yet, so the connect that follows
  // fails by itself.
  if (checked || checked.error().kind == SocketDirError::Kind::Missing) return {};
  return std::unexpected(fmt::format("{}; {}", checked.error().to_string(), kChooseSocketDirHint));
}

std::expected<void, std::string> check_client_socket_path(const std::filesystem::path& socket_path) {
  return check_client_socket_dir(socket_path.parent_path());
}

std::expected<void, std::string> check_daemon_end(int fd, const std::filesystem::path& socket_path) {
  const auto cred = unix_peer(fd);
  // If the peer's credentials cannot be read, the connection is refused rather than let through.
  if (!cred)
    return std::unexpected(
        fmt::format("cannot tell who serves the socket {}; {}", socket_path.string(), kChooseSocketDirHint));
  if (cred->uid != ::geteuid())
    return std::unexpected(fmt::format("the socket {} is served by another user (uid {}); {}", socket_path.string(),
                                       cred->uid, kChooseSocketDirHint));
  return {};
}

}  // namespace ziza_dodezi
