// Where one installation keeps its database and its activity log. The daemon,
// the terminal interface and `logs export` all find both files here, from the
// directories and log file they were given, so they always agree.
//
//   database:     the db_path that config.toml (in the configuration directory)
//                 names, else vorn.db in the data directory
//   activity log: the log file given, else vorn.log in the data directory (the
//                 directory of the default database, also when config.toml
//                 names another one), else /tmp/vorn.log
//
// Each directory is the one given, else its VORN_* variable, else the per-user
// default (config/paths.hpp). Nothing here creates anything on disk.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn_db {

inline constexpr const char* kActivityLogFileName = "vorn.log";

struct InstallDirs {
  std::optional<std::filesystem::path> config_dir;
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> log_file;
};

// The error is a text for the person who started the process (an unreadable
// config.toml, no home directory).
std::expected<std::filesystem::path, std::string> database_path(const InstallDirs& dirs);

std::filesystem::path activity_log_path(const InstallDirs& dirs);

}  // namespace vorn_db
