#include "link/check_socket_dir.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vorn_link {

std::expected<void, std::string> check_socket_dir(std::string_view socket_path) {
  std::filesystem::path dir = std::filesystem::path(socket_path).parent_path();
  if (dir.empty()) dir = ".";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    return std::unexpected(fmt::format("cannot check socket directory {}", dir.string()));
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("socket directory {} is not a directory", dir.string()));
  if (st.st_uid != ::geteuid()) {
    return std::unexpected(fmt::format("socket directory {} belongs to another user", dir.string()));
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(fmt::format("socket directory {} is writable by other users", dir.string()));
  }
  return {};
}

}  // namespace vorn_link
