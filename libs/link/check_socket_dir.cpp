/*
 * Checks the directory holding a socket path by the shared client rule.
 */
#include "link/check_socket_dir.hpp"

#include <filesystem>

#include "client/socket_dir.hpp"

namespace vorn_link {

std::expected<void, std::string> check_socket_dir(std::string_view socket_path) {
  std::filesystem::path dir = std::filesystem::path(socket_path).parent_path();
  // A bare name like "agent.sock" has no parent, so the current directory is checked.
  if (dir.empty()) dir = ".";
  if (auto ok = ziza_dodezi::check_socket_dir(dir); !ok) return std::unexpected(ok.error().to_string());
  return {};
}

}  // namespace vorn_link
