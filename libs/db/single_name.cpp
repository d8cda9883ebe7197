#include "db/single_name.hpp"

#include <sys/stat.h>

#include <fmt/core.h>

namespace vorn_db {

std::expected<void, DbError> refuse_many_names(const std::filesystem::path& db) {
  struct stat st{};
  if (::lstat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1) return {};
  const std::string name = db.string();
  return std::unexpected(DbError::database(fmt::format(
      "the database file {} has {} names (hard links, as `cp -al` or a snapshot tool makes): two vorn processes "
      "opening it by two names would keep two write-ahead logs over it and overwrite each other's writes, so it is "
      "not opened. Stop every vorn process, then give it a file of its own: cp -p {} {}.own && mv {}.own {}",
      name, st.st_nlink, name, name, name, name)));
}

}  // namespace vorn_db
