// Owner-only files: written so that they are never readable by others, not
// even for an instant, and never through a symbolic link.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vorn_config {

// Creates `dir` and its missing parents, new ones with mode 0700.
std::expected<void, std::error_code> create_private_dirs(const std::filesystem::path& dir);

// Replaces `file` with `content`: a new temporary file beside it (created 0600,
// exclusive, not following links), written, flushed to disk and renamed over
// `file`. The directory must exist. On failure `file` is unchanged.
std::expected<void, std::error_code> write_private_file(const std::filesystem::path& file, std::string_view content);

// Makes `file` with `content` where no file (or link) of that name exists:
// written in full to a temporary file beside it, flushed to disk, then moved
// into place without replacing anything. On failure nothing is left behind:
// no temporary file, and no `file` (EEXIST when one was there already).
std::expected<void, std::error_code> create_private_file(const std::filesystem::path& file, std::string_view content);

// Reads a regular file without following a symbolic link at its last component.
std::expected<std::string, std::error_code> read_file_no_follow(const std::filesystem::path& file);

}  // namespace vorn_config
