/*
 * Runs SQLite's quick_check and reduces its answer to nothing for a whole file or the first
 * finding, builds the text a person gets about a damaged file, and appends the database path to
 * Database errors.
 */
#include "db/damage_check.hpp"

#include <fmt/core.h>

#include "db/statements.hpp"

namespace vorn_db {

std::expected<std::optional<std::string>, DbError> damage_finding(Connection& conn, const std::filesystem::path& path) {
  // The first finding is enough to refuse the file.
  auto verdict = query_optional(
      conn, "PRAGMA quick_check(1)", [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
  // A check that cannot run is returned as an error that names the file it was run on.
  if (!verdict) return std::unexpected(naming_path(verdict.error(), path));
  // A check that returns no row is a finding of its own, "no answer", so the file is refused
  // rather than passed as whole.
  const std::string finding = *verdict ? **verdict : std::string("no answer");
  if (finding == "ok") return std::nullopt;
  return finding;
}

std::string damaged_file_text(const std::filesystem::path& path, const std::string& finding, bool before_writes) {
  return fmt::format(
      "the database file {} is damaged ({}); {}. The daemon still lists the wallets and exports their seeds: take "
      "them out first. Then stop every vorn process, and put a backup copy of vorn.db in its place, or move it "
      "aside together with its -wal and -shm files to start with a new database",
      path.string(), finding, before_writes ? "nothing was written to it" : "nothing more is written to it");
}

DbError naming_path(DbError error, const std::filesystem::path& path) {
  // Only Database errors get the path, and only once: "disk I/O error" becomes "disk I/O error
  // (/d/vorn.db)", while a detail already containing the path stays as it is.
  if (error.kind == DbErrorKind::Database && error.detail.find(path.string()) == std::string::npos)
    error.detail += " (" + path.string() + ")";
  return error;
}

}  // namespace vorn_db
