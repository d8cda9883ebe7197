/*
 * Builds the single command tree that the parser walks, and renders its usage lines and help
 * pages. root_command constructs the tree on its first call and keeps it for the process, so the
 * pointers the find functions return stay valid. Each OptionSpec carries its display text,
 * environment variable, default and allowed values. help_text lays these out either as an aligned
 * one-line table or as the long indented form that '--help' shows.
 */
#include "cli_grammar.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/socket_paths.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn::cli_grammar {
namespace {

// Both long help texts name the telemetry filter variable, and each is formatted once during
// static initialization.
const std::string kLogFileLongHelp = fmt::format(
    "Log file path.\n\nIf not set, logs to data_dir/vorn.log when logging is enabled. Set {}=info to enable logging.",
    vorn_telemetry::kFilterVariable);
const std::string kLogLevelLongHelp = fmt::format(
    "Log level (error, warn, info, debug, trace).\n\nOverrides {} for filtering.", vorn_telemetry::kFilterVariable);

// A short name of 0 means none, which makes option_head pad with four spaces; a flag has no value
// name.
OptionSpec flag(std::string_view long_name, std::string_view help) {
  return OptionSpec{long_name, 0, {}, ValueType::Flag, help, {}, {}, {}, {}};
}

OptionSpec value(std::string_view long_name, char short_name, std::string_view value_name, ValueType type,
                 std::string_view help) {
  return OptionSpec{long_name, short_name, value_name, type, help, {}, {}, {}, {}};
}

// Within each list, options appear in help in the order given here, and help_text matches rows to
// options by that index.
CommandSpec build_root() {
  CommandSpec root{"vorn", "VORN — Your keys. Your rules. Agents link up", {}, {}, true, false};
  auto config_dir = value("config-dir", 'c', "CONFIG_DIR", ValueType::Path, "Config directory path");
  config_dir.long_help = "Config directory path.\n\nOverrides VORN_CONFIG_DIR env var and XDG default (~/.config/vorn/).";
  config_dir.env = "VORN_CONFIG_DIR";
  auto data_dir = value("data-dir", 'd', "DATA_DIR", ValueType::Path, "Data directory path (for SQLite database)");
  data_dir.long_help =
      "Data directory path (for SQLite database).\n\nOverrides VORN_DATA_DIR env var and XDG default "
      "(~/.local/share/vorn/).";
  data_dir.env = "VORN_DATA_DIR";
  auto socket_path = value("socket-path", 0, "SOCKET_PATH", ValueType::Path, "Unix socket path for daemon communication");
  socket_path.env = "VORN_SOCKET_PATH";
  // The help default shows the same computed client socket that Cli::parse passes to parse_cli as
  // the real default.
  socket_path.default_value = ziza_dodezi::default_client_socket().string();
  auto log_file = value("log-file", 0, "LOG_FILE", ValueType::Path, "Log file path");
  log_file.long_help = kLogFileLongHelp;
  log_file.env = "VORN_LOG_FILE";
  auto log_level = value("log-level", 'l', "LOG_LEVEL", ValueType::Text, "Log level (error, warn, info, debug, trace)");
  log_level.long_help = kLogLevelLongHelp;
  log_level.env = "VORN_LOG_LEVEL";
  // These five names are the only values check_value accepts for --log-level or VORN_LOG_LEVEL, so
  // log_level_of sees no other text from them.
  log_level.possible = {{"error", "Error messages only"},
                        {"warn", "Warnings and errors"},
                        {"info", "Informational messages"},
                        {"debug", "Debug messages"},
                        {"trace", "Trace (very verbose)"}};
  root.options = {config_dir, data_dir, socket_path, log_file, log_level};

  CommandSpec tui{"tui", "Start the terminal UI (TUI)", {}, {}, false, false};

  CommandSpec exp{"export", "Export logs to a compressed file", {}, {}, false, false};
  exp.options = {
      value("output", 'o', "OUTPUT", ValueType::Path, "Output file path (default: vorn-logs-<timestamp>.json.gz)"),
      value("category", 0, "CATEGORY", ValueType::Text,
            "Filter by log category (wallet, slk, request, transaction, system)"),
      value("level", 0, "LEVEL", ValueType::Text, "Minimum log level to include (debug, info, warn, error)"),
      value("since", 0, "SINCE", ValueType::Text, "Only include entries after this time (e.g., \"1h\", \"7d\", \"2024-01-01\")"),
      value("until", 0, "UNTIL", ValueType::Text, "Only include entries before this time (e.g., \"1h\", \"2024-12-31\")"),
      flag("encrypt", "Encrypt the output with AES-256-GCM (prompts for password)"),
  };
  // export is the only subcommand of logs.
  CommandSpec logs{"logs", "Log management commands", {}, {exp}, false, true};

  CommandSpec daemon{"daemon", "Start the headless daemon service", {}, {}, false, false};
  daemon.options = {flag("foreground", "Run in foreground (don't daemonize)"),
                    value("socket-dir", 0, "SOCKET_DIR", ValueType::Path,
                          "Socket directory (default: $XDG_RUNTIME_DIR/vorn or /tmp/vorn)"),
                    flag("stop", "Stop a running daemon")};

  auto mode = value("mode", 0, "MODE", ValueType::Text, "Transport mode for MCP server");
  mode.possible = {{"stdio", {}}, {"http", {}}};
  // link-socket-path is Text, not Path, so check_value requires UTF-8 and lets an empty value
  // through.
  auto link_socket = value("link-socket-path", 0, "LINK_SOCKET_PATH", ValueType::Text,
                           "Unix socket path for daemon communication");
  link_socket.env = "VORN_SOCKET_PATH";
  CommandSpec link{"link", "MCP server and CLI for AI agent integration", {}, {}, false, false};
  link.options = {mode, value("bind", 0, "BIND", ValueType::Text, "Bind address for HTTP mode"), link_socket,
                  flag("json", "Output JSON instead of human-readable text (CLI only)")};
  auto serve_mode = value("mode", 0, "MODE", ValueType::Text, "Transport mode: stdio (default) or http");
  serve_mode.possible = {{"stdio", {}}, {"http", {}}};
  serve_mode.default_value = "stdio";
  auto serve_bind = value("bind", 0, "BIND", ValueType::Text, "Bind address for HTTP mode (ignored in stdio mode)");
  // Loopback unless the user names another address: the bridge is reachable by any local agent.
  serve_bind.default_value = "127.0.0.1:8000";
  // Apart from serve, the groups have no options or subcommands here; the parser sends their words
  // to the bridge's own grammar.
  link.subcommands = {
      CommandSpec{"serve", "Start MCP server (stdio or HTTP mode)", {serve_mode, serve_bind}, {}, false, false},
      CommandSpec{"wallet", "Wallet operations", {}, {}, false, true},
      CommandSpec{"slk", "SLK (Short Lived Key) operations", {}, {}, false, true},
      CommandSpec{"address-book", "Address book operations", {}, {}, false, true},
      CommandSpec{"wc", "WalletConnect operations", {}, {}, false, true},
  };

  CommandSpec web{"web", "Start the web UI (browser interface)", {}, {}, false, false};
  // Only web's bind is typed SocketAddress; the link and serve binds are plain text.
  auto bind = value("bind", 0, "BIND", ValueType::SocketAddress, "HTTP bind address");
  bind.default_value = "127.0.0.1:8080";
  web.options = {bind, value("socket-dir", 0, "SOCKET_DIR", ValueType::Path, "Daemon socket directory")};

  root.subcommands = {tui, logs, daemon, link, web};
  return root;
}

// Gives, for example, '-c, --config-dir <CONFIG_DIR>' or '    --log-file <LOG_FILE>'; the four
// spaces line long-only options up with those that have a short form.
std::string option_head(const OptionSpec& o) {
  std::string head = o.short_name != 0 ? fmt::format("-{}, ", o.short_name) : "    ";
  head += "--" + std::string(o.long_name);
  if (o.type != ValueType::Flag) head += " <" + std::string(o.value_name) + ">";
  return head;
}

// Each note starts with a space, which help_text strips in the long form. The env note shows the
// variable's current value, empty when unset, as in ' [env: VORN_LOG_LEVEL=]'. Possible values
// appear here only in the short form; the long form lists them with their help instead.
std::string notes(const OptionSpec& o, bool long_form,
                  const std::function<std::optional<std::string>(std::string_view)>& env) {
  std::string out;
  if (!o.default_value.empty()) out += " [default: " + o.default_value + "]";
  if (!o.env.empty()) {
    const auto current = env(o.env);
    out += " [env: " + std::string(o.env) + "=" + current.value_or("") + "]";
  }
  if (!o.possible.empty() && !long_form) {
    std::string list;
    for (const auto& p : o.possible) list += (list.empty() ? "" : ", ") + std::string(p.name);
    out += " [possible values: " + list + "]";
  }
  return out;
}

}  // namespace

// Built on the first call and kept for the process, so pointers into the tree stay valid.
const CommandSpec& root_command() {
  static const CommandSpec root = build_root();
  return root;
}

// Linear search where the first match wins; nullptr means the name is unknown at this level only,
// not in the whole tree.
const OptionSpec* find_long(const CommandSpec& c, std::string_view name) {
  auto it = std::ranges::find_if(c.options, [&](const OptionSpec& o) { return o.long_name == name; });
  return it == c.options.end() ? nullptr : &*it;
}

const OptionSpec* find_short(const CommandSpec& c, char name) {
  auto it = std::ranges::find_if(c.options, [&](const OptionSpec& o) { return o.short_name == name; });
  return it == c.options.end() ? nullptr : &*it;
}

const CommandSpec* find_subcommand(const CommandSpec& c, std::string_view name) {
  auto it = std::ranges::find_if(c.subcommands, [&](const CommandSpec& s) { return s.name == name; });
  return it == c.subcommands.end() ? nullptr : &*it;
}

std::string option_display(const OptionSpec& o) {
  if (o.type == ValueType::Flag) return "--" + std::string(o.long_name);
  return "--" + std::string(o.long_name) + " <" + std::string(o.value_name) + ">";
}

// The root gives 'vorn [OPTIONS] [COMMAND]', and logs, which has no options and needs a
// subcommand, gives 'vorn logs <COMMAND>'.
std::string usage_line(const CommandSpec& c, const std::string& path) {
  std::string line = path;
  if (!c.options.empty()) line += " [OPTIONS]";
  if (!c.subcommands.empty()) line += c.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return line;
}

// Rows hold the options in spec order, then help, then version at the root, so any row index below
// c.options.size() names the option behind that row.
std::string help_text(const CommandSpec& c, const std::string& path, bool long_form,
                      const std::function<std::optional<std::string>(std::string_view)>& env) {
  std::string out = std::string(c.about) + "\n\nUsage: " + usage_line(c, path) + "\n";
  if (!c.subcommands.empty()) {
    out += "\nCommands:\n";
    // The width starts at 4, so the added 'help' row always fits in the column.
    std::size_t width = 4;
    for (const auto& s : c.subcommands) width = std::max(width, s.name.size());
    for (const auto& s : c.subcommands) out += fmt::format("  {:<{}}  {}\n", s.name, width, s.about);
    out += fmt::format("  {:<{}}  {}\n", "help", width, "Print this message or the help of the given subcommand(s)");
  }
  out += "\nOptions:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& o : c.options) {
    rows.emplace_back(option_head(o), long_form && !o.long_help.empty() ? std::string(o.long_help) : std::string(o.help));
  }
  rows.emplace_back("-h, --help", long_form ? "Print help" : "Print help (see more with '--help')");
  if (c.is_root) rows.emplace_back("-V, --version", "Print version");
  if (long_form) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out += "  " + rows[i].first + "\n";
      std::string body = rows[i].second;
      if (i < c.options.size()) {
        const auto& o = c.options[i];
        const auto n = notes(o, true, env);
        // substr(1) drops the leading space that notes puts before its first bracket.
        if (!n.empty()) body += "\n\n" + n.substr(1);
        if (!o.possible.empty()) {
          body += "\n\nPossible values:";
          for (const auto& p : o.possible) {
            body += "\n- " + std::string(p.name) + (p.help.empty() ? "" : ": " + std::string(p.help));
          }
        }
      }
      // Each body line is indented by ten spaces while empty lines stay empty; after a trailing
      // newline the loop runs once more and keeps it.
      std::string indented;
      std::size_t start = 0;
      while (start <= body.size()) {
        const auto nl = body.find('\n', start);
        const auto piece = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        indented += piece.empty() ? "\n" : "          " + piece + "\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
      }
      out += indented;
      // A blank line separates entries, with none after the last.
      if (i + 1 < rows.size()) out += "\n";
    }
  } else {
    // The short form aligns every body on the longest head, so version and help line up with the
    // option rows.
    std::size_t width = 0;
    for (const auto& r : rows) width = std::max(width, r.first.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string body = rows[i].second;
      if (i < c.options.size()) body += notes(c.options[i], false, env);
      out += fmt::format("  {:<{}}  {}\n", rows[i].first, width, body);
    }
  }
  return out;
}

}  // namespace vorn::cli_grammar
