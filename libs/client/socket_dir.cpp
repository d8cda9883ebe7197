#include "client/socket_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "config/steady_path.hpp"

namespace ziza_dodezi {
namespace {

SocketDirError problem(SocketDirError::Kind kind, const std::filesystem::path& dir, std::string detail = {}) {
  return SocketDirError{kind, dir.string(), std::move(detail)};
}

// mkdir with 0700 for each missing component; the umask can only narrow it.
std::expected<void, SocketDirError> create_private(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(problem(SocketDirError::Kind::CreateFailed, dir, std::strerror(errno)));
    }
  }
  return {};
}

// `kind` for a directory that is missing, unless it would be made (or is
// looked for) where another user could swap it.
std::expected<void, SocketDirError> steady_or(SocketDirError::Kind kind, const std::filesystem::path& target,
                                              const std::filesystem::path& dir) {
  if (auto cause = vorn_config::unsteady_step(target))
    return std::unexpected(problem(SocketDirError::Kind::Replaceable, dir, std::move(*cause)));
  return std::unexpected(problem(kind, dir));
}

}  // namespace

std::string SocketDirError::to_string() const {
  switch (kind) {
    case Kind::Missing: return fmt::format("socket directory {} does not exist", path);
    case Kind::Inaccessible: return fmt::format("cannot inspect socket directory {}: {}", path, detail);
    case Kind::CreateFailed: return fmt::format("cannot create socket directory {}: {}", path, detail);
    case Kind::NotADirectory: return fmt::format("socket directory {} is not a directory", path);
    case Kind::SymbolicLink: return fmt::format("socket directory {} is a symbolic link of another user", path);
    case Kind::OwnedByOther: return fmt::format("socket directory {} is owned by another user", path);
    case Kind::WritableByOthers: return fmt::format("socket directory {} is writable by other users", path);
    case Kind::Replaceable:
      return fmt::format("socket directory {} could be replaced by another user: {}", path, detail);
  }
  return path;
}

std::expected<void, SocketDirError> check_socket_dir(const std::filesystem::path& dir) {
  // An empty path names the current directory, as a socket path without one does.
  const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return steady_or(SocketDirError::Kind::Missing, target, dir);
    return std::unexpected(problem(SocketDirError::Kind::Inaccessible, dir, std::strerror(errno)));
  }
  // A link is the user's arrangement and leads to the directory judged below;
  // one another user made is not followed.
  if (S_ISLNK(st.st_mode)) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
      return std::unexpected(problem(SocketDirError::Kind::SymbolicLink, dir));
    if (::stat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return steady_or(SocketDirError::Kind::Missing, target, dir);
      return std::unexpected(problem(SocketDirError::Kind::Inaccessible, dir, std::strerror(errno)));
    }
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(problem(SocketDirError::Kind::NotADirectory, dir));
  if (st.st_uid != ::geteuid()) return std::unexpected(problem(SocketDirError::Kind::OwnedByOther, dir));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(problem(SocketDirError::Kind::WritableByOthers, dir));
  }
  if (auto cause = vorn_config::unsteady_step(target))
    return std::unexpected(problem(SocketDirError::Kind::Replaceable, dir, std::move(*cause)));
  return {};
}

std::expected<void, SocketDirError> ensure_private_socket_dir(const std::filesystem::path& dir) {
  if (!dir.empty()) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        return std::unexpected(problem(SocketDirError::Kind::Inaccessible, dir, std::strerror(errno)));
      }
      // Nothing is made where another user could swap it afterwards.
      if (auto cause = vorn_config::unsteady_step(dir))
        return std::unexpected(problem(SocketDirError::Kind::Replaceable, dir, std::move(*cause)));
      if (auto r = create_private(dir); !r) return r;
    }
  }
  return check_socket_dir(dir);
}

}  // namespace ziza_dodezi
