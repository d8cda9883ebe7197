// Which database files this process has connections to, by the file's
// identity. Opening and closing a descriptor of such a file (or of its log
// index) drops the record locks SQLite holds on it for this process, so what
// reads those files outside SQLite asks here first.
#pragma once

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>

namespace vorn_db {

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};

// The identity of the file at `path` (following no link at its last part).
std::optional<FileId> file_id_of(const std::filesystem::path& path);

// Counted: one call of each per connection.
void connection_opened(FileId file);
void connection_closed(FileId file);

// Whether a connection of this process has the file at `db` open.
bool process_has_connection(const std::filesystem::path& db);

}  // namespace vorn_db
