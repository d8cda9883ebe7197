// From the parsed command line to one mode, and from its outcome to the exit status.
#pragma once

#include <cstdio>
#include <expected>
#include <filesystem>

#include "cli.hpp"
#include "db/install_paths.hpp"
#include "log_export.hpp"
#include "modes.hpp"

namespace vorn {

// The directories and log file the command line gives (each already falls back
// to its VORN_* variable); every mode finds its database and activity log from them.
vorn_db::InstallDirs install_dirs(const Cli& cli);

// The activity log that `logs export` reads: the one the daemon and the
// terminal interface write (db/install_paths.hpp).
std::filesystem::path export_log_file(const Cli& cli);

// --log-level replaces the diagnostic filter variable, for this process and
// the daemon it may start.
void apply_log_level(const Cli& cli);

// Builds the request (filters checked in the order category, level, since,
// until), exports, and writes the report and an empty line to `out`.
std::expected<void, ExportError> run_logs_export(const ExportCommand& command, const Cli& cli, std::FILE* out,
                                                 const PasswordReader& read);

// Runs the mode the command line asks for.
ModeResult handle_command(const Command& command, const Cli& cli);
ModeResult run_main(const Cli& cli);

// 0 on success; the error on standard error as "Error: <debug form>" and 1.
int exit_status(const ModeResult& result);

}  // namespace vorn
