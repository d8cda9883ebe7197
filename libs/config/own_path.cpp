#include "config/own_path.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vorn_config {
namespace {

// "owner alice, uid 1000, mode 0777" ("owner uid 1000, ..." for an account without a name).
std::string owner_and_mode(const struct stat& st) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  const bool named = ::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
  return fmt::format("owner {}uid {}, mode {:04o}", named ? std::string(found->pw_name) + ", " : std::string(),
                     st.st_uid, st.st_mode & 07777);
}

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

}  // namespace

std::expected<void, std::string> check_own_dir(const std::filesystem::path& dir, std::string_view what,
                                               std::string_view elsewhere) {
  const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, dir.string(), std::strerror(errno)));
  }
  if (S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
    return std::unexpected(fmt::format("{} {} is a symbolic link of another user ({}); remove it, or choose another "
                                       "with {}",
                                       what, dir.string(), owner_and_mode(st), elsewhere));
  if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, dir.string(), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(fmt::format("{} {} is not a directory; choose another with {}", what, dir.string(), elsewhere));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format(
        "{} {} belongs to another user ({}); move it aside so that vorn creates its own, or choose another with {}",
        what, dir.string(), owner_and_mode(st), elsewhere));
  if ((st.st_mode & kWritableByOthers) != 0)
    return std::unexpected(fmt::format("{} {} is writable by other users ({}); make it private: chmod 700 {}", what,
                                       dir.string(), owner_and_mode(st), dir.string()));
  return {};
}

std::expected<void, std::string> check_own_file(const std::filesystem::path& file, std::string_view what,
                                                std::string_view elsewhere) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, file.string(), std::strerror(errno)));
  }
  if (S_ISLNK(st.st_mode))
    return std::unexpected(fmt::format("{} {} is a symbolic link ({}); remove it, or choose another with {}", what,
                                       file.string(), owner_and_mode(st), elsewhere));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format(
        "{} {} belongs to another user ({}); remove it if you did not put it there, or choose another with {}", what,
        file.string(), owner_and_mode(st), elsewhere));
  if ((st.st_mode & kWritableByOthers) != 0)
    return std::unexpected(fmt::format("{} {} is writable by other users ({}); make it private: chmod 600 {}", what,
                                       file.string(), owner_and_mode(st), file.string()));
  // By path, through no descriptor of the file (see the header).
  if (S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0) (void)::fchmodat(AT_FDCWD, file.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
  return {};
}

}  // namespace vorn_config
