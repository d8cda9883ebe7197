/*
 * Turns the parsed command line into one running mode and its outcome into an exit status.
 * run_main first sets the diagnostic filter, then checks the install places, and only then picks a
 * mode: the default web mode without a subcommand, or the command's own runner through std::visit.
 * run_logs_export parses the export filters into ExportOptions, runs the export and prints its
 * report.
 */
#include "dispatch.hpp"

#include <cstdlib>
#include <variant>

#include "db/install_places.hpp"
#include "proto/socket_path.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {

vorn_db::InstallDirs install_dirs(const Cli& cli) { return {cli.config_dir, cli.data_dir, cli.log_file}; }

// Built from the same InstallDirs that run_main checks, so the export reads the log under the
// places that passed that check.
std::filesystem::path export_log_file(const Cli& cli) { return vorn_db::activity_log_path(install_dirs(cli)); }

void apply_log_level(const Cli& cli) {
  // Without --log-level the filter variable this process inherited is left as it is.
  if (!cli.log_level) return;
  // Before any thread starts: setenv is not safe beside readers on other threads.
  ::setenv(vorn_telemetry::kFilterVariable, std::string(log_level_name(*cli.log_level)).c_str(), 1);
}

std::expected<void, ExportError> run_logs_export(const ExportCommand& command, const Cli& cli, std::FILE* out,
                                                 const PasswordReader& read) {
  ExportOptions options;
  options.log_file = export_log_file(cli);
  // Each filter is parsed only when given, and the first one that fails ends the call with its own
  // error, so later filters are never looked at.
  if (command.category) {
    auto c = parse_category(*command.category);
    if (!c) return std::unexpected(c.error());
    options.category = *c;
  }
  if (command.level) {
    auto l = parse_level(*command.level);
    if (!l) return std::unexpected(l.error());
    options.min_level = *l;
  }
  if (command.since) {
    auto t = parse_time(*command.since);
    if (!t) return std::unexpected(t.error());
    options.since = *t;
  }
  if (command.until) {
    auto t = parse_time(*command.until);
    if (!t) return std::unexpected(t.error());
    options.until = *t;
  }
  // Without -o the file name carries the current UTC time and is relative to the working
  // directory.
  options.output = command.output ? *command.output : std::filesystem::path(default_export_filename());
  options.encrypt = command.encrypt;
  auto report = export_logs(options, read);
  if (!report) return std::unexpected(report.error());
  // to_text already ends each line with a newline, so this one leaves an empty line after the
  // report.
  std::fputs((to_text(*report) + "\n").c_str(), out);
  std::fflush(out);
  return {};
}

namespace {

// One overload per command: a command added to the variant fails to compile until it has its own.
struct CommandRunner {
  // A reference is enough: the runner lives only for one std::visit call in handle_command.
  const Cli& cli;

  ModeResult operator()(const TuiCommand&) const { return start_tui(cli); }
  ModeResult operator()(const LogsCommand& logs) const {
    auto r = run_logs_export(logs.command, cli, stdout, read_password);
    // Only the debug form of the export error reaches ModeError, and exit_status prints it after
    // "Error: ".
    if (!r) return std::unexpected(ModeError{r.error().debug()});
    return {};
  }
  ModeResult operator()(const DaemonCommand& d) const {
    return run_daemon(d.socket_dir, d.foreground, d.stop, install_dirs(cli));
  }
  ModeResult operator()(const LinkCommand& l) const {
    // Without a socket path on the command line, the agent socket path from proto/socket_path is
    // used.
    const std::string socket = l.link_socket_path ? *l.link_socket_path : zere_zover::agent_socket_path();
    return run_link(l.command, socket, l.bind, l.json, l.mode);
  }
  ModeResult operator()(const WebCommand& w) const { return run_web(cli, w.bind, w.socket_dir); }
};

}  // namespace

ModeResult handle_command(const Command& command, const Cli& cli) { return std::visit(CommandRunner{cli}, command); }

ModeResult run_main(const Cli& cli) {
  apply_log_level(cli);
  // Every mode: another user's data or configuration is never used.
  if (auto own = vorn_db::check_install_places(install_dirs(cli)); !own) return std::unexpected(ModeError::text(own.error()));
  // No subcommand means the default web mode, still reached only after the log level and the
  // ownership check above.
  if (!cli.command) return start_default_web(cli);
  return handle_command(*cli.command, cli);
}

int exit_status(const ModeResult& result) {
  if (result) return 0;
  std::fprintf(stderr, "Error: %s\n", result.error().debug.c_str());
  // Each command the error carries is printed on its own line after the error.
  for (const auto& command : result.error().commands) std::fprintf(stderr, "%s\n", command.c_str());
  return 1;
}

}  // namespace vorn
