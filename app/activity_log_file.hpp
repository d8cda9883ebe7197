// Appending to the activity-log file: owner-only (0600), never through a
// symbolic link, one whole line per write.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "log_entry.hpp"

namespace vorn {

// Appends the entry's compact JSON and a line feed, creating the file (0600)
// when it is missing.
std::expected<void, std::error_code> append_log_entry(const std::filesystem::path& file, const LogEntry& entry);

}  // namespace vorn
