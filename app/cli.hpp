// The command line of `vorn`: five root options and the subcommands tui, logs
// export, daemon, link and web, with environment fallbacks and help texts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/version.hpp"

namespace vorn {

inline constexpr std::string_view kVersion = vorn_core::kVersion;

namespace cli {
enum class LogLevel { Error, Warn, Info, Debug, Trace };
}  // namespace cli

// "error", "warn", "info", "debug", "trace": the command-line form.
std::string_view log_level_name(cli::LogLevel level);

enum class TransportMode { Stdio, Http };

// A subcommand of the agent command line under `link`. `serve` is read here
// (its mode and bind); the other groups keep their words for the agent command
// line to read.
struct AgentCommand {
  std::string word;                // "serve", "wallet", "slk", "address-book", "wc"
  std::vector<std::string> args;   // the arguments after the word
  TransportMode mode = TransportMode::Stdio;  // serve only
  std::string bind = "127.0.0.1:8000";        // serve only
  friend bool operator==(const AgentCommand&, const AgentCommand&) = default;
};
bool has_agent_subcommand(std::string_view word);

struct TuiCommand {
  friend bool operator==(const TuiCommand&, const TuiCommand&) = default;
};
struct ExportCommand {
  std::optional<std::filesystem::path> output;
  std::optional<std::string> category;
  std::optional<std::string> level;
  std::optional<std::string> since;
  std::optional<std::string> until;
  bool encrypt = false;
  friend bool operator==(const ExportCommand&, const ExportCommand&) = default;
};
struct LogsCommand {
  ExportCommand command;  // `export`, the one subcommand of `logs`
  friend bool operator==(const LogsCommand&, const LogsCommand&) = default;
};
struct DaemonCommand {
  bool foreground = true;
  std::optional<std::filesystem::path> socket_dir;
  bool stop = false;
  friend bool operator==(const DaemonCommand&, const DaemonCommand&) = default;
};
struct LinkCommand {
  std::optional<TransportMode> mode;
  std::optional<std::string> bind;
  std::optional<std::string> link_socket_path;
  bool json = false;
  std::optional<AgentCommand> command;
  friend bool operator==(const LinkCommand&, const LinkCommand&) = default;
};
struct WebCommand {
  std::string bind = "127.0.0.1:8080";  // a checked socket address
  std::optional<std::filesystem::path> socket_dir;
  friend bool operator==(const WebCommand&, const WebCommand&) = default;
};

using Command = std::variant<TuiCommand, LogsCommand, DaemonCommand, LinkCommand, WebCommand>;

struct Cli {
  std::optional<std::filesystem::path> config_dir;
  std::optional<std::filesystem::path> data_dir;
  std::filesystem::path socket_path;
  std::optional<std::filesystem::path> log_file;
  std::optional<cli::LogLevel> log_level;
  std::optional<Command> command;

  // Parses the process arguments; prints and ends the process for help, the
  // version (status 0) and an invalid command line (status 2).
  static Cli parse(int argc, char** argv);
};

// The words that name the subcommand `cli` runs, as a command printed for the
// human gives them after the root options ("daemon", "logs export"; empty for
// `vorn` alone). An agent command keeps its group and command names ("link
// wallet send <ARGS>"): `link` alone would start the MCP server. Never an
// argument of the subcommand (those may hold a key token): "<ARGS>" stands for them.
std::string mode_words(const Cli& cli);

// What the parser does instead of returning a Cli.
struct CliExit {
  int status = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The whole parse without touching the process: `args` holds the program path
// first; `env` gives the variables; `default_socket` is the default of --socket-path.
std::variant<Cli, CliExit> parse_cli(std::span<const std::string> args, const EnvLookup& env,
                                     const std::filesystem::path& default_socket);

// An IPv4 "a.b.c.d:port" or "[v6]:port" address; no host names.
bool is_socket_address(std::string_view text);

}  // namespace vorn
