// The activity-log file: owner-only (0600), never through a symbolic link, one
// whole line per write. A file that belongs to another user is refused, so the
// interface then keeps its entries in memory only. A stream the user named
// (/dev/null, /dev/stderr: vorn_config::is_log_stream) is written as it is and
// holds nothing to read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "tui/log_entry.hpp"

namespace vorn {

// Appends the entry's compact JSON and a line feed, creating the file (0600)
// when it is missing.
std::expected<void, std::error_code> append_log_entry(const std::filesystem::path& file, const LogEntry& entry);

// Appends raw text (the crash record). Same rules as append_log_entry.
std::expected<void, std::error_code> append_log_text(const std::filesystem::path& file, std::string_view text);

// The whole file, when it is a regular file of ours reached without a link;
// empty for a stream.
std::expected<std::string, std::error_code> read_log_file(const std::filesystem::path& file);

struct LogRotation {
  std::size_t removed = 0;
  std::size_t kept = 0;
  friend bool operator==(const LogRotation&, const LogRotation&) = default;
};

// When the file is larger than `max_size_mb` MiB, keeps the newest lines worth
// about half of it: written to "<name>.log.tmp" (0600, created exclusively,
// flushed to disk), then renamed over the file. None when nothing was rotated
// (no limit, small enough, or any step failed; the file is then left as it was).
// Lines that are not valid text are kept as they are.
std::optional<LogRotation> rotate_log_file(const std::filesystem::path& file, std::uint32_t max_size_mb);

// The terminal interface's activity log: --log-file, else the settings' path,
// else vorn.log beside the default database (also when config.toml names
// another database file), else /tmp/vorn.log.
std::filesystem::path tui_activity_log_path(const std::optional<std::filesystem::path>& log_file_option,
                                            const std::optional<std::filesystem::path>& settings_path,
                                            const std::optional<std::filesystem::path>& data_dir);

}  // namespace vorn
