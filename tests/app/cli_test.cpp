/*
 * Checks the command-line parser against a fixed argument list and a fake environment. run
 * prepends a program name and wraps a map as the lookup; ok expects a parsed Cli, and exit_of
 * expects a CliExit such as help, version or a usage error with status 2. Tests of the printed
 * ways out first set vorn_config's mode words from a parsed Cli and clear them afterwards, since
 * that state outlives each test. The log-level test edits the real process environment and
 * restores it.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "cli.hpp"
#include "config/own_path.hpp"
#include "config/way_out_command.hpp"
#include "core/version.hpp"
#include "dispatch.hpp"
#include "link/cli_parse.hpp"
#include "link/server_info.hpp"
#include "test_paths.hpp"

using namespace vorn;

namespace {

// Passed as the default socket, so a parse without --socket-path or VORN_SOCKET_PATH must give
// back exactly this path.
const std::filesystem::path kDefaultSocket = "/run/user/1000/vorn/vorn.sock";

std::variant<Cli, CliExit> run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "/usr/bin/vorn");
  // Names absent from the map read as unset, but a name mapped to an empty string is still set,
  // which the VORN_DATA_DIR cases rely on.
  EnvLookup lookup = [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  return parse_cli(args, lookup, kDefaultSocket);
}

Cli ok(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  auto r = run(std::move(args), std::move(env));
  // On an unexpected exit the test is marked failed but keeps going with an empty Cli, so later
  // checks report their own mismatches.
  if (auto* exit = std::get_if<CliExit>(&r)) {
    ADD_FAILURE() << "exit " << exit->status << ": " << exit->err;
    return Cli{};
  }
  return std::get<Cli>(r);
}

CliExit exit_of(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  auto r = run(std::move(args), std::move(env));
  if (auto* exit = std::get_if<CliExit>(&r)) return *exit;
  ADD_FAILURE() << "parsed";
  // Status -1 never matches the 0 or 2 a test expects, so a line that should have exited also
  // fails the next status check.
  return CliExit{-1, {}, {}};
}

TEST(Cli, NoArguments) {
  const Cli cli = ok({});
  EXPECT_FALSE(cli.command);
  EXPECT_EQ(cli.socket_path, kDefaultSocket);
  EXPECT_FALSE(cli.config_dir || cli.data_dir || cli.log_file || cli.log_level);
}

TEST(Cli, RootOptionsStandBeforeTheSubcommand) {
  const Cli a = ok({"-d", "/data", "tui"});
  EXPECT_EQ(a.data_dir, std::filesystem::path("/data"));
  EXPECT_TRUE(std::holds_alternative<TuiCommand>(*a.command));
  EXPECT_EQ(ok({"--data-dir=/d", "-l", "debug", "tui"}).log_level, cli::LogLevel::Debug);
  // Root options after the subcommand, even -V, are a usage error with status 2 rather than being
  // handed to it.
  EXPECT_EQ(exit_of({"tui", "--data-dir", "/data"}).status, 2);
  EXPECT_EQ(exit_of({"tui", "-V"}).status, 2);
}

// The way out a refusal prints to choose another place is a whole command in
// the order the command line takes it: in every mode, that command with its
// value given parses to the same mode with the option set.
TEST(Cli, EveryWayOutToAnotherPlaceRunsAsPrinted) {
  // Each refusal text names one option, and set points to the Cli field that option must fill; the
  // log-file and settings-log texts both land in log_file.
  struct Place {
    const vorn_config::OtherPlace& place;
    std::optional<std::filesystem::path> Cli::* set;
  };
  const std::vector<Place> places = {{vorn_config::kOtherDataDir, &Cli::data_dir},
                                     {vorn_config::kOtherConfigDir, &Cli::config_dir},
                                     {vorn_config::kOtherLogFile, &Cli::log_file},
                                     {vorn_config::kOtherSettingsLog, &Cli::log_file}};
  // One line per mode, including no subcommand and nested link and logs commands, so the printed
  // way out is checked in each.
  const std::vector<std::vector<std::string>> lines = {
      {}, {"tui"}, {"logs", "export"}, {"daemon", "--socket-dir", "/s"}, {"link", "wallet", "list"}, {"web"}};
  for (const auto& line : lines) {
    const Cli cli = ok(line);
    vorn_config::set_mode_words(mode_words(cli));
    for (const auto& p : places) {
      const std::string text = vorn_config::ways_to_choose(p.place);
      SCOPED_TRACE(text);
      ASSERT_TRUE(text.starts_with("`vorn ")) << text;
      // For text "`vorn a b` ...", find returns 9 and the length 8 keeps "vorn a b" without either
      // backtick.
      std::istringstream command(text.substr(1, text.find('`', 1) - 1));
      std::vector<std::string> words;
      // The word equal to the option's placeholder value is swapped for a real path, and
      // words.begin() + 1 then drops "vorn" because run adds its own program name.
      for (std::string word; command >> word;) words.push_back(word == p.place.value ? "/elsewhere" : word);
      const Cli again = ok({words.begin() + 1, words.end()});
      EXPECT_EQ(again.*p.set, std::filesystem::path("/elsewhere"));
      // The reparsed line must keep the original mode: the same presence of a subcommand and, when
      // there is one, the same variant alternative.
      ASSERT_EQ(again.command.has_value(), cli.command.has_value());
      if (cli.command) {
        EXPECT_EQ(again.command->index(), cli.command->index());
      }
    }
  }
  // Mode words are process-wide state in vorn_config, so they are cleared to keep later tests from
  // reading this mode.
  vorn_config::set_mode_words("");
}

// A refusal of an agent command prints that command, not bare `link` (which
// would start the MCP server): its group and command names, and a placeholder
// for its arguments, which may hold a key token and are never printed.
TEST(Cli, AWayOutOfAnAgentCommandNamesThatCommandAndHidesItsArguments) {
  struct Case {
    std::vector<std::string> line;
    std::string words;
    std::map<std::string, std::string> env = {};
  };
  // words is the command expected after the data-dir option; "<ARGS>" stands wherever arguments or
  // options follow the command names, including --json and --mode.
  const std::vector<Case> cases = {
      {{"link"}, "link"},
      // The variable reaches the printed command the same way.
      {{"link", "wallet", "list"}, "link wallet list", {{"VORN_SOCKET_PATH", "/elsewhere/link.sock"}}},
      {{"link", "wallet", "list"}, "link wallet list"},
      {{"link", "wallet", "send", "main", "Addr", "1"}, "link wallet send <ARGS>"},
      {{"link", "slk", "info", "vorn_slk_SECRET"}, "link slk info <ARGS>"},
      {{"link", "--json", "wallet", "list"}, "link wallet list <ARGS>"},
      {{"link", "wallet", "vorn_slk_SECRET"}, "link wallet <ARGS>"},
      {{"link", "serve", "--mode", "http"}, "link serve <ARGS>"},
      {{"link", "--mode", "http"}, "link <ARGS>"},
  };
  for (const auto& c : cases) {
    const Cli cli = ok(c.line, c.env);
    vorn_config::set_mode_words(mode_words(cli));
    // Asks for the command with --data-dir and its placeholder placed right after "vorn", so the
    // expected text is that prefix plus the mode words.
    const std::string text = vorn_config::command_with("--data-dir", "<DATA_DIR>");
    SCOPED_TRACE(text);
    EXPECT_EQ(text, "vorn --data-dir <DATA_DIR> " + c.words);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    // Without arguments to fill in, what it names runs the agent command, not the server.
    if (c.words.find("<ARGS>") != std::string::npos) continue;
    std::istringstream printed(c.words);
    std::vector<std::string> words;
    for (std::string word; printed >> word;) words.push_back(word);
    const Cli again = ok(words, c.env);
    ASSERT_TRUE(again.command && std::holds_alternative<LinkCommand>(*again.command));
    EXPECT_EQ(std::get<LinkCommand>(*again.command).command, std::get<LinkCommand>(*cli.command).command);
  }
  vorn_config::set_mode_words("");
}

TEST(Cli, InvalidCommandLinesExitWithTwo) {
  // Covers a repeated option, a missing or empty value, unknown values and words, a host name
  // where an address is required, a case-sensitive mode value, a value on a flag, a stray argument
  // and a group with no command.
  const std::vector<std::vector<std::string>> cases = {
      {"--config-dir", "a", "--config-dir", "b"},
      {"--data-dir"},
      {"--data-dir", ""},
      {"--log-level", "loud"},
      {"frobnicate"},
      {"web", "--bind", "localhost:8080"},
      {"link", "--mode", "HTTP"},
      {"logs", "export", "--encrypt=yes"},
      {"daemon", "extra"},
      {"link", "wallet"},
  };
  for (const auto& c : cases) {
    const auto e = exit_of(c);
    EXPECT_EQ(e.status, 2) << c[0];
    // Errors go to err only; out stays empty, so nothing usable reaches standard output.
    EXPECT_TRUE(e.out.empty());
    EXPECT_FALSE(e.err.empty());
  }
  const auto level = exit_of({"--log-level", "loud", "tui"});
  EXPECT_NE(level.err.find("--log-level <LOG_LEVEL>"), std::string::npos);
  EXPECT_NE(level.err.find("[possible values: error, warn, info, debug, trace]"), std::string::npos);
}

TEST(Cli, HelpAndVersion) {
  const auto v = exit_of({"-V"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "vorn 0.1.5\n");
  const auto h = exit_of({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("VORN — Your keys. Your rules. Agents link up"), std::string::npos);
  EXPECT_NE(h.out.find("Trace (very verbose)"), std::string::npos);
  EXPECT_NE(exit_of({"logs", "export", "-h"}).out.find("Only include entries after this time (e.g., \"1h\", \"7d\", \"2024-01-01\")"),
            std::string::npos);
  EXPECT_NE(exit_of({"help", "daemon"}).out.find("Stop a running daemon"), std::string::npos);
  // A group called without its command exits with 2 but still prints its help, including the
  // export description, on err.
  const auto logs = exit_of({"logs"});
  EXPECT_EQ(logs.status, 2);
  EXPECT_NE(logs.err.find("Export logs to a compressed file"), std::string::npos);
  // Help wins over a bad environment value.
  EXPECT_EQ(exit_of({"-h"}, {{"VORN_LOG_LEVEL", "loud"}}).status, 0);
}

TEST(Cli, SubcommandRecords) {
  // The first field is true whether or not --foreground is given, the socket directory is unset by
  // default, and --stop only changes the last field.
  EXPECT_EQ(std::get<DaemonCommand>(*ok({"daemon"}).command), (DaemonCommand{true, std::nullopt, false}));
  EXPECT_EQ(std::get<DaemonCommand>(*ok({"daemon", "--foreground", "--stop", "--socket-dir", "/s"}).command),
            (DaemonCommand{true, std::filesystem::path("/s"), true}));
  EXPECT_EQ(std::get<WebCommand>(*ok({"web"}).command), (WebCommand{"127.0.0.1:8080", std::nullopt}));
  EXPECT_EQ(std::get<WebCommand>(*ok({"web", "--bind", "[::1]:9000"}).command).bind, "[::1]:9000");

  const auto link = std::get<LinkCommand>(*ok({"link"}).command);
  EXPECT_EQ(link, LinkCommand{});
  const auto http = std::get<LinkCommand>(*ok({"link", "--mode", "http", "--bind", "x"}).command);
  EXPECT_EQ(http.mode, TransportMode::Http);
  EXPECT_EQ(http.bind, "x");

  const auto serve = std::get<LinkCommand>(*ok({"link", "--json", "serve"}).command);
  EXPECT_TRUE(serve.json);
  ASSERT_TRUE(serve.command);
  EXPECT_EQ(serve.command->word, "serve");
  EXPECT_EQ(serve.command->mode, TransportMode::Stdio);
  EXPECT_EQ(serve.command->bind, "127.0.0.1:8000");

  // Everything after the group word, even an unknown option like --x, is passed through as its
  // arguments.
  const auto agent = std::get<LinkCommand>(*ok({"link", "wallet", "list", "--x"}).command);
  EXPECT_EQ(agent.command->word, "wallet");
  EXPECT_EQ(agent.command->args, (std::vector<std::string>{"list", "--x"}));

  const auto exp = std::get<LogsCommand>(*ok({"logs", "export"}).command).command;
  EXPECT_EQ(exp, ExportCommand{});
  const auto set = std::get<LogsCommand>(*ok({"logs", "export", "-o", "f.gz", "--encrypt", "--level", "warn"}).command).command;
  EXPECT_EQ(set.output, std::filesystem::path("f.gz"));
  EXPECT_TRUE(set.encrypt);
  EXPECT_EQ(set.level, "warn");
}

TEST(Cli, EnvironmentFallbacks) {
  const std::map<std::string, std::string> env = {{"VORN_SOCKET_PATH", "/tmp/s.sock"}, {"VORN_LOG_LEVEL", "debug"}};
  const Cli cli = ok({"link"}, env);
  EXPECT_EQ(cli.socket_path, std::filesystem::path("/tmp/s.sock"));
  EXPECT_EQ(cli.log_level, cli::LogLevel::Debug);
  EXPECT_EQ(std::get<LinkCommand>(*cli.command).link_socket_path, "/tmp/s.sock");

  // --socket-path overrides only the root socket; the link socket still comes from
  // VORN_SOCKET_PATH.
  const Cli over = ok({"--socket-path", "/o.sock", "link"}, env);
  EXPECT_EQ(over.socket_path, std::filesystem::path("/o.sock"));
  EXPECT_EQ(std::get<LinkCommand>(*over.command).link_socket_path, "/tmp/s.sock");

  // An explicit empty link socket path is kept, while an empty VORN_DATA_DIR is refused unless -d
  // supplies the directory.
  EXPECT_EQ(std::get<LinkCommand>(*ok({"link", "--link-socket-path", ""}).command).link_socket_path, "");
  EXPECT_EQ(exit_of({"tui"}, {{"VORN_DATA_DIR", ""}}).status, 2);
  EXPECT_EQ(ok({"-d", "/x", "tui"}, {{"VORN_DATA_DIR", ""}}).data_dir, std::filesystem::path("/x"));
  const auto bad = exit_of({}, {{"VORN_LOG_LEVEL", "loud"}});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--log-level"), std::string::npos);
}

// The agent groups' help reads the same however it is asked for.
TEST(Cli, HelpWordsShowTheHelpOfThatLevel) {
  // Parses a group directly through vorn_link's parser to get the help it prints on its own, which
  // is the reference for the top-level forms below.
  auto group_help = [](std::vector<std::string> words) {
    auto parsed = vorn_link::cli::parse_command(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
    auto* exit = std::get_if<vorn_link::cli::ParseExit>(&parsed);
    if (exit == nullptr) ADD_FAILURE() << words.front();
    return exit ? *exit : vorn_link::cli::ParseExit{};
  };
  const auto wallet = group_help({"wallet", "--help"});
  ASSERT_EQ(wallet.status, 0);
  ASSERT_FALSE(wallet.out.empty());
  const auto send = group_help({"wallet", "send", "--help"});
  ASSERT_EQ(send.status, 0);
  ASSERT_NE(send.out, wallet.out);
  for (const auto& words : std::vector<std::vector<std::string>>{{"link", "help", "wallet"}, {"help", "link", "wallet"}}) {
    const auto e = exit_of(words);
    EXPECT_EQ(e.status, 0) << words[0] << " " << words[1];
    EXPECT_EQ(e.out, wallet.out) << words[0] << " " << words[1];
  }
  for (const auto& words : std::vector<std::vector<std::string>>{{"link", "help", "wallet", "send"},
                                                                 {"help", "link", "wallet", "send"}}) {
    const auto e = exit_of(words);
    EXPECT_EQ(e.status, 0) << words[0];
    EXPECT_EQ(e.out, send.out) << words[0];
  }
  // An unknown group after help exits with 2, and a known command's help, here serve, lists its
  // options.
  EXPECT_EQ(exit_of({"link", "help", "nothing"}).status, 2);
  EXPECT_NE(exit_of({"link", "help", "serve"}).out.find("--mode"), std::string::npos);
}

// A path is taken unchanged whatever its bytes; text must still be UTF-8.
TEST(Cli, PathOptionsTakeAnyBytes) {
  // The byte \xe9 standing alone is not valid UTF-8, so it shows that path options keep raw bytes
  // while text options such as --category reject them.
  const std::string latin1 = "/tmp/caf\xe9";
  const Cli cli = ok({"--data-dir", latin1, "--config-dir", latin1, "--log-file", latin1 + "/l", "daemon", "--socket-dir", latin1});
  EXPECT_EQ(cli.data_dir->string(), latin1);
  EXPECT_EQ(cli.config_dir->string(), latin1);
  EXPECT_EQ(std::get<DaemonCommand>(*cli.command).socket_dir->string(), latin1);
  EXPECT_EQ(ok({"logs", "export", "-o", latin1}).command.has_value(), true);
  EXPECT_EQ(ok({"tui"}, {{"VORN_DATA_DIR", latin1}}).data_dir->string(), latin1);
  const auto text = exit_of({"logs", "export", "--category", latin1});
  EXPECT_EQ(text.status, 2);
  EXPECT_NE(text.err.find("invalid UTF-8"), std::string::npos);
}

TEST(Cli, LogLevelOptionReplacesTheFilterVariable) {
  ::setenv("SPDLOG_LEVEL", "vorn_link=trace", 1);
  // SPDLOG_LEVEL is left alone when no level is given and is replaced outright by -l; the variable
  // is removed again at the end.
  apply_log_level(ok({"tui"}));
  EXPECT_STREQ(::getenv("SPDLOG_LEVEL"), "vorn_link=trace");
  apply_log_level(ok({"-l", "warn", "tui"}));
  EXPECT_STREQ(::getenv("SPDLOG_LEVEL"), "warn");
  ::unsetenv("SPDLOG_LEVEL");
}

TEST(Cli, OneVersionEverywhere) {
  // The --version output is built from the core version constant, which must equal the build's
  // project version, while the link server reports a separate constant.
  EXPECT_EQ(exit_of({"--version"}).out, "vorn " + std::string(vorn_core::kVersion) + "\n");
  // The bridge tells agents a version of its own.
  EXPECT_EQ(vorn_link::kServerVersion, "0.1.5-dev");
  EXPECT_EQ(vorn_core::kVersion, VORN_PROJECT_VERSION);
}

TEST(Cli, SocketAddresses) {
  // Addresses need a numeric host and a port from 0 to 65535; IPv6 hosts need brackets, and host
  // names, missing ports and non-digit ports are rejected.
  for (const char* good : {"127.0.0.1:8080", "0.0.0.0:0", "[::1]:80", "[fe80::1]:65535"}) EXPECT_TRUE(is_socket_address(good)) << good;
  for (const char* bad : {"localhost:80", "127.0.0.1", "127.0.0.1:65536", "::1:80", "[::1]", "1.2.3.4:x"}) {
    EXPECT_FALSE(is_socket_address(bad)) << bad;
  }
}

}  // namespace
