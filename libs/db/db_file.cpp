#include "db/db_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <fmt/core.h>

#include "config/own_path.hpp"
#include "config/paths.hpp"

namespace vorn_db {
namespace {

// The database file and the journals SQLite keeps beside it.
constexpr const char* kDbFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

}  // namespace

std::expected<std::filesystem::path, DbError> default_db_path(const std::optional<std::filesystem::path>& dir) {
  if (dir) return *dir / kDbFileName;
  auto data = vorn_config::find_data_dir();
  if (!data) return std::unexpected(DbError::no_data_dir());
  return *data / kDbFileName;
}

std::expected<void, DbError> create_parent_dirs(const std::filesystem::path& file) {
  auto parent = file.parent_path();
  if (parent.empty()) return {};
  // Walk up to the first existing ancestor, then create downwards.
  std::vector<std::filesystem::path> missing;
  for (auto p = parent; !p.empty(); p = p.parent_path()) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::unexpected(DbError::create_dir(missing.empty() ? EEXIST : ENOTDIR));
      break;
    }
    if (errno != ENOENT) return std::unexpected(DbError::create_dir(errno));
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(DbError::create_dir(errno));
  }
  return {};
}

std::expected<void, DbError> check_db_place(const std::filesystem::path& file) {
  // Whoever may write the directory may plant the journals SQLite replays.
  const auto dir = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  if (auto own = vorn_config::check_own_dir(dir, "data directory", vorn_config::kOtherDataDir); !own)
    return std::unexpected(DbError::database(own.error()));
  // The journals get the database file's mode when SQLite makes them; ones
  // already there are judged like it.
  for (const char* suffix : kDbFileSuffixes) {
    if (auto own = vorn_config::check_own_file(file.string() + suffix, "database file", vorn_config::kOtherDataDir);
        !own)
      return std::unexpected(DbError::database(own.error()));
  }
  return {};
}

std::expected<void, DbError> prepare_db_file(const std::filesystem::path& file) {
  // Never open an existing file here: closing any descriptor of it drops every
  // POSIX lock this process's SQLite connections hold on it, and another
  // process could then check the log into the file and remove it while our
  // connections go on committing into the removed log. The checks go by path.
  if (auto place = check_db_place(file); !place) return place;
  for (const char* suffix : kDbFileSuffixes) vorn_config::narrow_own_file(file.string() + suffix);
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) == 0) {
      // Made meanwhile by someone: judged again.
      if (attempt > 0) return check_db_place(file);
      return {};
    }
    if (errno != ENOENT)
      return std::unexpected(DbError::database(fmt::format("unable to open database file: {}", os_error_text(errno))));
    // A file made here is new, so no connection of ours holds a lock on it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return {};
    }
    if (errno != EEXIST)
      return std::unexpected(DbError::database(fmt::format("unable to open database file: {}", os_error_text(errno))));
    // Someone made it meanwhile: look at it as an existing file.
  }
  return std::unexpected(DbError::database(fmt::format("unable to open database file: {}", os_error_text(EEXIST))));
}

}  // namespace vorn_db
