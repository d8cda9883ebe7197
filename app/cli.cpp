/*
 * Parses the vorn command line, using the command tree from cli_grammar, into a Cli, or into a
 * CliExit that holds the text and status the process should end with. parse_cli walks the root's
 * options, then one subcommand level, and for logs a leaf level. Each Level collects its values in
 * a Found map. Environment fallbacks are applied only after that level's command line has been
 * read, so a given option wins over its variable. Agent groups under link go to the link bridge's
 * own parser for help and are otherwise kept as raw words. mode_words turns a parsed Cli back into
 * the subcommand words for printing.
 */
#include "cli.hpp"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

#include "cli_grammar.hpp"
#include "client/socket_paths.hpp"
#include "link/cli_grammar.hpp"
#include "link/cli_parse.hpp"

namespace vorn {
namespace {

using cli_grammar::CommandSpec;
using cli_grammar::OptionSpec;

// An error message plus the command level whose usage line follows it; command must not be null,
// since error_exit dereferences it.
struct ParseError {
  std::string message;
  const CommandSpec* command;
  std::string usage_path;
};

// Values found for one command level, keyed by long option name.
using Found = std::map<std::string, std::optional<std::string>>;

// One command level being parsed: its grammar node, the words that usage and help show for it, and
// the option values read so far.
struct Level {
  const CommandSpec* spec;
  std::string path;  // "vorn link"
  Found found;
};

// Status 2, with the message, the level's usage line and a hint, all on standard error; standard
// output stays empty.
CliExit error_exit(const ParseError& e) {
  CliExit exit;
  exit.status = 2;
  exit.err = fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", e.message,
                         cli_grammar::usage_line(*e.command, e.usage_path));
  return exit;
}

// Each lead byte gives its count of continuation bytes: below 0x80 none, 110xxxxx one, 1110xxxx
// two, 11110xxx three. Any other lead byte gives 9 and fails, and 0xC0 and 0xC1 are refused as
// two-byte leads. For example "é" as C3 A9: n is 1, A9 has top bits 10, and i advances by 2.
bool valid_utf8_text(std::string_view s) {
  // The process arguments are bytes; only UTF-8 text is accepted.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 9 || (n == 1 && c < 0xC2)) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      // The i + k >= s.size() test catches a sequence cut short at the end of the string.
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

// Returns the message for a bad value, or nullopt when the value passes. The checks run as UTF-8,
// empty path, allowed values, then socket syntax, and the first failure wins. Command-line and
// environment values both pass through here.
std::optional<std::string> check_value(const OptionSpec& opt, const std::string& value) {
  const auto display = cli_grammar::option_display(opt);
  // A path is taken unchanged, whatever its bytes; only text must be UTF-8.
  if (opt.type != cli_grammar::ValueType::Path && !valid_utf8_text(value)) {
    return fmt::format("invalid UTF-8 was detected in the value for '{}'", display);
  }
  // An empty Path counts as missing; an empty text value is refused only by the later checks.
  if (opt.type == cli_grammar::ValueType::Path && value.empty()) {
    return fmt::format("a value is required for '{}' but none was supplied", display);
  }
  // With a list of possible values, the value must equal one name exactly, so --log-level INFO
  // fails: matching is case-sensitive.
  if (!opt.possible.empty()) {
    bool ok = false;
    for (const auto& p : opt.possible) ok = ok || p.name == value;
    if (!ok) {
      std::string list;
      for (const auto& p : opt.possible) list += (list.empty() ? "" : ", ") + std::string(p.name);
      return fmt::format("invalid value '{}' for '{}'\n  [possible values: {}]", value, display, list);
    }
  }
  if (opt.type == cli_grammar::ValueType::SocketAddress && !is_socket_address(value)) {
    return fmt::format("invalid value '{}' for '{}': invalid socket address syntax", value, display);
  }
  return std::nullopt;
}

// Walks the options of one command level from `i`; stops at its subcommand word.
// Returns the index of that word (args.size() when none), or an exit.
std::variant<std::size_t, CliExit> walk_options(std::span<const std::string> args, std::size_t i, Level& level,
                                                const EnvLookup& env) {
  const CommandSpec& spec = *level.spec;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const OptionSpec* opt = nullptr;
    std::optional<std::string> attached;
    // Help is answered at the level where it appears, before later arguments are checked, so 'vorn
    // daemon --help --bogus' prints daemon help with status 0.
    if (arg == "-h" || arg == "--help") {
      return CliExit{0, cli_grammar::help_text(spec, level.path, arg == "--help", env), {}};
    }
    // --version is known only at the root; at a lower level find_long does not find it, so it is
    // reported as an unexpected argument.
    if (spec.is_root && (arg == "-V" || arg == "--version")) {
      return CliExit{0, fmt::format("vorn {}\n", kVersion), {}};
    }
    if (arg.starts_with("--") && arg.size() > 2) {
      const auto eq = arg.find('=');
      const auto name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
      if (eq != std::string::npos) attached = arg.substr(eq + 1);
      opt = cli_grammar::find_long(spec, name);
    } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      opt = cli_grammar::find_short(spec, arg[1]);
      // Whatever follows the letter is taken as the value, with or without '=': -lwarn and -l=warn
      // both attach 'warn'. Grouped letters such as -ab are not split.
      if (opt != nullptr && arg.size() > 2) attached = arg.substr(arg[2] == '=' ? 3 : 2);
    } else if (arg != "--" && !arg.starts_with("-")) {
      if (spec.subcommands.empty()) {
        return error_exit({fmt::format("unexpected argument '{}' found", arg), &spec, level.path});
      }
      return i;
    }
    if (opt == nullptr) {
      return error_exit({fmt::format("unexpected argument '{}' found", arg), &spec, level.path});
    }
    const auto display = cli_grammar::option_display(*opt);
    // Each option may appear once per level. The key is the long name, so -l and --log-level count
    // as the same option.
    if (level.found.contains(std::string(opt->long_name))) {
      return error_exit({fmt::format("the argument '{}' cannot be used multiple times", display), &spec, level.path});
    }
    // A flag is stored as a key with no value; flag() tests only whether the key is present.
    if (opt->type == cli_grammar::ValueType::Flag) {
      if (attached) {
        return error_exit({fmt::format("unexpected value '{}' for '--{}' found; no more were expected", *attached,
                                       opt->long_name),
                           &spec, level.path});
      }
      level.found[std::string(opt->long_name)] = std::nullopt;
      continue;
    }
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return error_exit({fmt::format("a value is required for '{}' but none was supplied", display), &spec, level.path});
    }
    if (auto bad = check_value(*opt, value)) return error_exit({*bad, &spec, level.path});
    level.found[std::string(opt->long_name)] = value;
  }
  (void)env;
  // Reaching the end gives args.size(), meaning no subcommand word was found.
  return i;
}

// Fills options that were not given from their environment variables, checked
// like command-line values.
std::optional<CliExit> apply_env(Level& level, const EnvLookup& env) {
  for (const auto& opt : level.spec->options) {
    // Options with no variable, or already set on the command line, are skipped; this is what
    // gives the command line priority.
    if (opt.env.empty() || level.found.contains(std::string(opt.long_name))) continue;
    // An unset variable leaves the option absent. A set but empty variable is still checked, so an
    // empty VORN_DATA_DIR is an error.
    auto value = env(opt.env);
    if (!value) continue;
    if (auto bad = check_value(opt, *value)) return error_exit({*bad, level.spec, level.path});
    level.found[std::string(opt.long_name)] = *value;
  }
  return std::nullopt;
}

// A missing key and a flag's key both give nullopt; flags are read with flag() instead.
std::optional<std::string> get(const Found& f, std::string_view name) {
  auto it = f.find(std::string(name));
  if (it == f.end()) return std::nullopt;
  return it->second;
}
bool flag(const Found& f, std::string_view name) { return f.contains(std::string(name)); }

std::optional<std::filesystem::path> path_of(const Found& f, std::string_view name) {
  if (auto v = get(f, name)) return std::filesystem::path(*v);
  return std::nullopt;
}

// Any text other than "http" maps to Stdio; the possible values of both mode options already limit
// input to stdio and http.
TransportMode mode_of(const std::string& text) { return text == "http" ? TransportMode::Http : TransportMode::Stdio; }

// Other text falls through to Trace; check_value already limits --log-level and VORN_LOG_LEVEL to
// the five names.
cli::LogLevel log_level_of(const std::string& text) {
  if (text == "error") return cli::LogLevel::Error;
  if (text == "warn") return cli::LogLevel::Warn;
  if (text == "info") return cli::LogLevel::Info;
  if (text == "debug") return cli::LogLevel::Debug;
  return cli::LogLevel::Trace;
}

// `help [word...]` under a command: the help of the named subcommand.
CliExit help_subcommand(std::span<const std::string> args, std::size_t i, const CommandSpec& spec,
                        const std::string& path, const EnvLookup& env) {
  const CommandSpec* target = &spec;
  std::string target_path = path;
  for (; i < args.size(); ++i) {
    // serve is left out here because it has a grammar node of its own. The other agent groups are
    // resolved by the bridge parser, with '--help' appended to whatever words follow them.
    if (target->name == "link" && args[i] != "serve" && has_agent_subcommand(args[i])) {
      // The agent groups keep their grammar in the bridge: ask it for the same
      // help that `--help` at that level shows.
      std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      rest.push_back("--help");
      auto parsed = vorn_link::cli::parse_command(args[i], rest, target_path);
      if (auto* exit = std::get_if<vorn_link::cli::ParseExit>(&parsed)) return CliExit{exit->status, exit->out, exit->err};
      // Reached when the bridge parser returns a parsed command rather than an exit.
      return error_exit({fmt::format("unrecognized subcommand '{}'", args[i]), target, target_path});
    }
    const CommandSpec* sub = cli_grammar::find_subcommand(*target, args[i]);
    if (sub == nullptr) {
      return error_exit({fmt::format("unrecognized subcommand '{}'", args[i]), target, target_path});
    }
    target = sub;
    target_path += " " + std::string(sub->name);
  }
  // The deepest named level's long help, as '--help' shows it; 'vorn help' with no words gives the
  // root's help.
  return CliExit{0, cli_grammar::help_text(*target, target_path, true, env), {}};
}

}  // namespace

std::string_view log_level_name(cli::LogLevel level) {
  switch (level) {
    case cli::LogLevel::Error: return "error";
    case cli::LogLevel::Warn: return "warn";
    case cli::LogLevel::Info: return "info";
    case cli::LogLevel::Debug: return "debug";
    case cli::LogLevel::Trace: return "trace";
  }
  // The fallback covers values outside the five enumerators.
  return "error";
}

bool has_agent_subcommand(std::string_view word) { return vorn_link::cli::has_subcommand(word); }

bool is_socket_address(std::string_view text) {
  std::string host;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) return false;
    host = std::string(text.substr(1, close - 1));
    port = text.substr(close + 2);
    in6_addr a6{};
    if (::inet_pton(AF_INET6, host.c_str(), &a6) != 1) return false;
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr a4{};
    if (::inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
  }
  // Five digits at most keep the running value far from unsigned overflow before the final range
  // check.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// Nothing is printed here: help, version and errors all come back as a CliExit.
std::variant<Cli, CliExit> parse_cli(std::span<const std::string> args, const EnvLookup& env,
                                     const std::filesystem::path& default_socket) {
  const CommandSpec& root = cli_grammar::root_command();
  std::string program = "vorn";
  if (!args.empty()) {
    // Usage and help texts name the program by the last path component of args[0], so
    // /usr/bin/vorn gives 'vorn'. An empty or non-UTF-8 name keeps 'vorn'.
    const auto name = std::filesystem::path(args[0]).filename().string();
    if (!name.empty() && valid_utf8_text(name)) program = name;
  }
  Level top{&root, program, {}};
  // Root options start after the program path. With empty args the walk starts at 0 and yields a
  // Cli with no command.
  auto walked = walk_options(args, args.empty() ? 0 : 1, top, env);
  if (auto* exit = std::get_if<CliExit>(&walked)) return *exit;
  std::size_t i = std::get<std::size_t>(walked);

  Cli cli;
  std::optional<Level> sub;
  std::optional<Level> leaf;  // logs export
  if (i < args.size()) {
    const std::string& word = args[i];
    // 'help' is recognized as a word at each level rather than as a grammar subcommand.
    if (word == "help") return help_subcommand(args, i + 1, root, program, env);
    const CommandSpec* spec = cli_grammar::find_subcommand(root, word);
    if (spec == nullptr) return error_exit({fmt::format("unrecognized subcommand '{}'", word), &root, program});
    // Only options after the subcommand word belong to it. Root options must come before the word,
    // because each level looks up only its own spec.
    sub = Level{spec, program + " " + word, {}};
    auto w = walk_options(args, i + 1, *sub, env);
    if (auto* exit = std::get_if<CliExit>(&w)) return *exit;
    std::size_t j = std::get<std::size_t>(w);

    // logs needs export: with nothing after logs, its short help goes to standard error with
    // status 2.
    if (word == "logs") {
      if (j >= args.size()) return CliExit{2, {}, cli_grammar::help_text(*spec, sub->path, false, env)};
      if (args[j] == "help") return help_subcommand(args, j + 1, *spec, sub->path, env);
      const CommandSpec* exp = cli_grammar::find_subcommand(*spec, args[j]);
      if (exp == nullptr) return error_exit({fmt::format("unrecognized subcommand '{}'", args[j]), spec, sub->path});
      leaf = Level{exp, sub->path + " export", {}};
      // export has no subcommands, so walk_options itself rejects any stray word and the returned
      // index needs no check.
      auto w2 = walk_options(args, j + 1, *leaf, env);
      if (auto* exit = std::get_if<CliExit>(&w2)) return *exit;
      if (auto e = apply_env(*leaf, env)) return *e;
    } else if (word == "link" && j < args.size()) {
      if (args[j] == "help") return help_subcommand(args, j + 1, *spec, sub->path, env);
      const std::string& agent = args[j];
      if (!has_agent_subcommand(agent)) {
        return error_exit({fmt::format("unrecognized subcommand '{}'", agent), spec, sub->path});
      }
      AgentCommand cmd;
      cmd.word = agent;
      // Everything after the group word is kept raw for the agent command line, including the
      // words serve also walks here.
      cmd.args.assign(args.begin() + static_cast<std::ptrdiff_t>(j + 1), args.end());
      // serve is the one group parsed here: its mode and bind fill the AgentCommand.
      if (agent == "serve") {
        Level serve{cli_grammar::find_subcommand(*spec, "serve"), sub->path + " serve", {}};
        auto w3 = walk_options(args, j + 1, serve, env);
        if (auto* exit = std::get_if<CliExit>(&w3)) return *exit;
        if (std::get<std::size_t>(w3) < args.size()) {
          return error_exit({fmt::format("unexpected argument '{}' found", args[std::get<std::size_t>(w3)]),
                             serve.spec, serve.path});
        }
        if (auto m = get(serve.found, "mode")) cmd.mode = mode_of(*m);
        if (auto b = get(serve.found, "bind")) cmd.bind = *b;
      } else if (cmd.args.empty()) {
        // Each group needs a command of its own: show the group's full help.
        auto parsed = vorn_link::cli::parse_command(agent, {}, sub->path);
        if (auto* exit = std::get_if<vorn_link::cli::ParseExit>(&parsed)) return CliExit{exit->status, exit->out, exit->err};
      }
      // link-socket-path falls back to VORN_SOCKET_PATH here, the same variable that the root
      // --socket-path reads.
      if (auto e = apply_env(*sub, env)) return *e;
      LinkCommand link;
      if (auto m = get(sub->found, "mode")) link.mode = mode_of(*m);
      link.bind = get(sub->found, "bind");
      link.link_socket_path = get(sub->found, "link-socket-path");
      link.json = flag(sub->found, "json");
      link.command = std::move(cmd);
      cli.command = std::move(link);
    } else if (j < args.size()) {
      return error_exit({fmt::format("unexpected argument '{}' found", args[j]), spec, sub->path});
    }
    // The link agent branch has already applied its variables; the other subcommands apply theirs
    // here.
    if (!cli.command) {
      if (auto e = apply_env(*sub, env)) return *e;
    }
  }
  // Root variables are read last, so an error in a subcommand's arguments or variables is reported
  // before one in a root variable.
  if (auto e = apply_env(top, env)) return *e;

  cli.config_dir = path_of(top.found, "config-dir");
  cli.data_dir = path_of(top.found, "data-dir");
  // socket_path is never left empty-handed: without the option or its variable it takes
  // default_socket.
  cli.socket_path = path_of(top.found, "socket-path").value_or(default_socket);
  cli.log_file = path_of(top.found, "log-file");
  if (auto l = get(top.found, "log-level")) cli.log_level = log_level_of(*l);

  // Builds commands not already set by the agent branch. For logs, leaf is set at this point,
  // because the logs branch returns early unless it walked export.
  if (sub && !cli.command) {
    const auto& f = sub->found;
    const std::string_view word = sub->spec->name;
    if (word == "tui") {
      cli.command = TuiCommand{};
    } else if (word == "logs") {
      ExportCommand e;
      const auto& g = leaf->found;
      e.output = path_of(g, "output");
      e.category = get(g, "category");
      e.level = get(g, "level");
      e.since = get(g, "since");
      e.until = get(g, "until");
      e.encrypt = flag(g, "encrypt");
      cli.command = LogsCommand{std::move(e)};
    } else if (word == "daemon") {
      cli.command = DaemonCommand{true, path_of(f, "socket-dir"), flag(f, "stop")};
    } else if (word == "link") {
      LinkCommand link;
      if (auto m = get(f, "mode")) link.mode = mode_of(*m);
      link.bind = get(f, "bind");
      link.link_socket_path = get(f, "link-socket-path");
      link.json = flag(f, "json");
      cli.command = std::move(link);
    } else if (word == "web") {
      // The literal repeats the grammar default for when --bind is absent; a given bind has
      // already passed the socket-address check.
      cli.command = WebCommand{get(f, "bind").value_or("127.0.0.1:8080"), path_of(f, "socket-dir")};
    }
  }
  return cli;
}

namespace {

// One overload per command: a command added to the variant fails to compile until it has its words.
struct ModeWords {
  std::string operator()(const TuiCommand&) const { return "tui"; }
  std::string operator()(const LogsCommand&) const { return "logs export"; }
  std::string operator()(const DaemonCommand&) const { return "daemon"; }
  // Appends '<ARGS>' when any link option or any argument beyond a known command name is present,
  // so no value is ever printed: 'link --json' gives 'link <ARGS>'.
  std::string operator()(const LinkCommand& link) const {
    std::string words = "link";
    // The agent socket is left out: VORN_SOCKET_PATH gives it as well, and
    // reaches the printed command the same way.
    bool arguments = link.mode || link.bind || link.json;
    if (link.command) {
      const AgentCommand& agent = *link.command;
      words += " " + agent.word;  // one of the fixed group words
      const auto* group = vorn_link::cli::find_group(agent.word);
      std::size_t named = 0;
      // The first argument is printed only when the bridge's group knows it as a command name;
      // otherwise it may be a value and stays hidden.
      if (group != nullptr && !agent.args.empty() && vorn_link::cli::find_command(*group, agent.args.front()) != nullptr) {
        words += " " + agent.args.front();
        named = 1;
      }
      // named counts the command word already shown, so only the arguments after it add '<ARGS>'.
      arguments = arguments || agent.args.size() > named;
    }
    return arguments ? words + " <ARGS>" : words;
  }
  std::string operator()(const WebCommand&) const { return "web"; }
};

}  // namespace

// Empty for a Cli that has no command.
std::string mode_words(const Cli& cli) { return cli.command ? std::visit(ModeWords{}, *cli.command) : ""; }

// Copies argv and reads variables through getenv. On a CliExit it writes out and err, then ends
// the process with the exit's status, so it returns only after a successful parse.
Cli Cli::parse(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const EnvLookup env = [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
  // The default socket is computed once per process and reused by later calls.
  static const std::filesystem::path default_socket = ziza_dodezi::default_client_socket();
  auto result = parse_cli(args, env, default_socket);
  if (auto* cli = std::get_if<Cli>(&result)) return std::move(*cli);
  const auto& exit = std::get<CliExit>(result);
  std::fputs(exit.out.c_str(), stdout);
  std::fputs(exit.err.c_str(), stderr);
  std::fflush(stdout);
  std::exit(exit.status);
}

}  // namespace vorn
