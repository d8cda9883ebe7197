/*
 * Refuses to go on when the database file or its "-wal" or "-shm" companion is a regular file with
 * more than one hard link. Each such file is found by lstat, and the error then names every one
 * with its link count. For each it also gives a pair of commands, a copy and then a rename, that
 * leave that path with a file of its own.
 */
#include "db/single_name.hpp"

#include <sys/stat.h>

#include <vector>

#include <fmt/core.h>

#include "core/shell_word.hpp"

namespace vorn_db {

std::expected<void, DbError> refuse_many_names(const std::filesystem::path& db) {
  struct Shared {
    std::string path;
    const char* what;
    nlink_t names;
  };
  std::vector<Shared> shared;
  for (const auto& [suffix, what] : {std::pair{"", "the database file"}, std::pair{"-wal", "its write-ahead log"},
                                     std::pair{"-shm", "the log's index"}}) {
    const std::string path = db.string() + suffix;
    struct stat st{};
    // lstat does not follow a symbolic link, so a link is judged as itself and is never S_ISREG. A
    // path that is missing fails lstat and is passed over, as is any file that is not regular or
    // has a single name.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
      shared.push_back({path, what, st.st_nlink});
  }
  if (shared.empty()) return {};
  std::string which;
  std::vector<std::string> fix;
  for (const auto& file : shared) {
    // The entries are joined by ", ", as in "the database file /d/v.db has 2 names, its
    // write-ahead log /d/v.db-wal has 3 names".
    if (!which.empty()) which += ", ";
    which += fmt::format("{} {} has {} names", file.what, file.path, file.names);
    // A copy of its own under the same name: the other names keep the old file.
    const std::string own = file.path + ".own";
    // cp -p keeps the file's mode and times. The mv then puts the copy, which has one name, in
    // place of the shared path, and the rename leaves the other names on the old file.
    fix.push_back(fmt::format("cp -p {} {}", vorn_core::shell_word(file.path), vorn_core::shell_word(own)));
    fix.push_back(fmt::format("mv {} {}", vorn_core::shell_word(own), vorn_core::shell_word(file.path)));
  }
  return std::unexpected(DbError::database(vorn_core::with_commands(
      fmt::format("{} (hard links, as `cp -al` or a snapshot tool makes): a vorn process and another program opening "
                  "them by two names would share one write-ahead log between two files, or keep two logs over one "
                  "file, and lose each other's writes, so nothing is opened. Stop every vorn process, then give each "
                  "its own file with the commands below",
                  which),
      fix)));
}

}  // namespace vorn_db
