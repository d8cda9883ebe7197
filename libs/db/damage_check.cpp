#include "db/damage_check.hpp"

#include <fmt/core.h>

#include "db/statements.hpp"

namespace vorn_db {

std::expected<void, DbError> refuse_damaged_file(Connection& conn, const std::filesystem::path& path) {
  // The first finding is enough to refuse the file.
  auto verdict = query_optional(
      conn, "PRAGMA quick_check(1)", [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
  if (!verdict) return std::unexpected(naming_path(verdict.error(), path));
  const std::string finding = *verdict ? **verdict : std::string("no answer");
  if (finding == "ok") return {};
  return std::unexpected(DbError::database(fmt::format(
      "the database file {} is damaged ({}); nothing was written to it. Stop every vorn process, then put a backup "
      "copy of vorn.db in its place, or move it away to start with a new database",
      path.string(), finding)));
}

DbError naming_path(DbError error, const std::filesystem::path& path) {
  if (error.kind == DbErrorKind::Database && error.detail.find(path.string()) == std::string::npos)
    error.detail += " (" + path.string() + ")";
  return error;
}

}  // namespace vorn_db
