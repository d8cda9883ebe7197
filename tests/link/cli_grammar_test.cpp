// The agent command grammar: every command with its arguments, the help pages
// and the lines that are refused before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/cli_grammar.hpp"
#include "link/cli_parse.hpp"

namespace {

using namespace vorn_link::cli;

// Splits a line as the grammar sees it: the first word picks the group or the serve command and
// the remaining words go to parse_command unchanged; the words must not be empty, since front() on
// an empty vector is undefined.
ParseResult parse(const std::vector<std::string>& words) {
  // The remaining words are copied so that the group or command word itself is never seen again by
  // parse_command.
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  return parse_command(words.front(), rest);
}

// A line that must parse, paired with the exact Command it must yield; the test compares with
// Command's operator==, so unset optionals must match as well as the values that were given.
struct Accepted {
  std::vector<std::string> words;
  Command expected;
};

// Every filter field set, with boundary values: after is negative, before is the largest int64_t
// and limit the largest uint32_t, so both ends of the numeric ranges must round-trip through the
// parser.
WalletCommand::Transactions full_filter() {
  WalletCommand::Transactions t;
  t.wallet = "W";
  t.direction = "sent";
  t.min_amount = "1";
  t.max_amount = "2.5";
  t.counterparty = "C";
  t.token_mint = "M";
  t.after = -5;
  t.before = 9223372036854775807;
  t.limit = 4294967295u;
  t.offset = 0;
  t.slk = "k";
  return t;
}

// Filter with only wallet, after and limit set and every other field at its default; the "--after
// +7" case maps to after 7, so a leading plus is accepted for this signed option.
WalletCommand::Transactions history(std::string wallet, std::optional<std::int64_t> after,
                                   std::optional<std::uint32_t> limit) {
  WalletCommand::Transactions t;
  t.wallet = std::move(wallet);
  t.after = after;
  t.limit = limit;
  return t;
}

// Key request with only a name, a wallet list and a duration, so every permission flag and limit
// keeps the default that an absent flag gives.
SlkCommand::Request key_request(std::string name, std::vector<std::string> wallets, std::uint64_t duration) {
  SlkCommand::Request r;
  r.name = std::move(name);
  r.wallets = std::move(wallets);
  r.duration = duration;
  return r;
}

// Key request with every option set, matching the long request case: the wallets come from two
// --wallets flags ("a,b" then "c") appended in order, and the duration is the largest uint64_t.
SlkCommand::Request full_key_request() {
  SlkCommand::Request r;
  r.name = "bot";
  r.wallets = {"a", "b", "c"};
  r.duration = 18446744073709551615u;
  r.can_balance = r.can_receive = r.can_send = r.can_sign = r.can_send_tokens = r.can_swap = true;
  r.max_amount_per_tx = "0.1";
  r.total_amount = "1.0";
  r.whitelist = {"R1", "R2"};
  r.allowed_tokens = {"T1"};
  // "T2," on the command line splits into "T2" and an empty entry, so a trailing comma yields an
  // empty string instead of being dropped.
  r.denied_tokens = {"T2", ""};
  r.max_slippage_bps = 0;
  return r;
}

// Built once as a function-local static and returned by reference, so every test reads the same
// table.
const std::vector<Accepted>& accepted() {
  using W = WalletCommand;
  using S = SlkCommand;
  using A = AddressBookCommand;
  // The cases put options before, between and after positionals, in both the "--opt value" and
  // "--opt=value" forms. They pass an empty value either way and "-" as a value. They use "--" to
  // end options so "-odd" and "-1" become positionals, and they leave optional tokens out.
  // Address-book add falls back to network "solana", and wc connect takes any word as its URI.
  static const std::vector<Accepted> cases = {
      {{"wallet", "list"}, {W{W::List{}}}},
      {{"wallet", "list", "--slk", "tok"}, {W{W::List{"tok"}}}},
      {{"wallet", "list", "--slk="}, {W{W::List{""}}}},
      {{"wallet", "list", "--slk", ""}, {W{W::List{""}}}},
      {{"wallet", "list", "--slk", "-"}, {W{W::List{"-"}}}},
      {{"wallet", "receive", "main"}, {W{W::Receive{"main", {}}}}},
      {{"wallet", "send", "main", "RCPT", "1.5"}, {W{W::Send{"main", "RCPT", "1.5", {}}}}},
      {{"wallet", "send", "--slk", "k", "main", "RCPT", "0.000000001"},
       {W{W::Send{"main", "RCPT", "0.000000001", "k"}}}},
      {{"wallet", "send", "main", "--", "-odd", "-1"}, {W{W::Send{"main", "-odd", "-1", {}}}}},
      {{"wallet", "send", "", "", ""}, {W{W::Send{"", "", "", {}}}}},
      {{"wallet", "details", "main"}, {W{W::Details{"main", {}}}}},
      {{"wallet", "balance", "main", "--slk", "k"}, {W{W::Balance{"main", "k"}}}},
      {{"wallet", "transactions", "W"}, {W{history("W", {}, {})}}},
      {{"wallet", "transactions", "--direction", "sent", "W", "--min-amount=1", "--max-amount", "2.5",
        "--counterparty", "C", "--token-mint", "M", "--after=-5", "--before", "9223372036854775807", "--limit",
        "4294967295", "--offset", "0", "--slk", "k"},
       {W{full_filter()}}},
      {{"wallet", "transactions", "W", "--after", "+7", "--limit", "500"},
       {W{history("W", 7, 500u)}}},
      {{"wallet", "token-list", "main"}, {W{W::TokenList{"main", {}}}}},
      {{"wallet", "token-send", "W", "MINT", "R", "100.5"}, {W{W::TokenSend{"W", "MINT", "R", "100.5", {}}}}},
      {{"wallet", "swap", "main", "SOL", "USDC", "1.5"}, {W{W::Swap{"main", "SOL", "USDC", "1.5", {}, {}, {}}}}},
      {{"wallet", "swap", "main", "SOL", "USDC", "max", "--slippage-bps", "65535", "--platform", "nowhere"},
       {W{W::Swap{"main", "SOL", "USDC", "max", 65535, "nowhere", {}}}}},
      {{"slk", "request", "bot", "--duration", "3600"}, {S{key_request("bot", {}, 3600)}}},
      {{"slk", "request", "--wallets", "a,b", "--can-balance", "--can-receive", "--can-send", "--can-sign",
        "--can-send-tokens", "--can-swap", "--max-amount-per-tx", "0.1", "--total-amount", "1.0", "--whitelist",
        "R1,R2", "--allowed-tokens", "T1", "--denied-tokens", "T2,", "--max-slippage-bps", "0", "--wallets", "c",
        "bot", "--duration=18446744073709551615"},
       {S{full_key_request()}}},
      {{"slk", "request", "b", "--duration", "0", "--wallets", ""},
       {S{key_request("b", {""}, 0)}}},
      {{"slk", "info", "T"}, {S{S::Info{"T"}}}},
      {{"slk", "revoke", "T"}, {S{S::Revoke{"T"}}}},
      // The token from outside the command line.
      {{"slk", "info"}, {S{S::Info{std::nullopt}}}},
      {{"slk", "revoke"}, {S{S::Revoke{std::nullopt}}}},
      {{"address-book", "list"}, {A{A::List{}}}},
      {{"address-book", "add", "exchange", "ADDR"}, {A{A::Add{"exchange", "ADDR", "solana", {}, {}}}}},
      {{"address-book", "add", "n", "a", "--network", "ethereum", "--memo", "", "--slk", "k"},
       {A{A::Add{"n", "a", "ethereum", "", "k"}}}},
      {{"wc", "connect", "not-a-wc-uri"}, {WcCommand{WcCommand::Connect{"not-a-wc-uri"}}}},
      {{"wc", "sessions"}, {WcCommand{WcCommand::Sessions{}}}},
      {{"wc", "disconnect", "ab12"}, {WcCommand{WcCommand::Disconnect{"ab12"}}}},
      {{"serve"}, {Command::Serve{}}},
      {{"serve", "--mode", "http", "--bind", "127.0.0.1:9000"},
       {Command::Serve{vorn_link::TransportMode::Http, "127.0.0.1:9000"}}},
  };
  return cases;
}

// Used only in failure messages; the separator depends on out.empty(), so leading empty words add
// no space.
std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// On a ParseExit the assertion prints its err text, and ASSERT stops the test at the first line
// that fails to parse.
TEST(CliGrammar, AcceptsEveryCommandWithItsValues) {
  for (const auto& c : accepted()) {
    const auto result = parse(c.words);
    const auto* command = std::get_if<Command>(&result);
    ASSERT_NE(command, nullptr) << joined(c.words) << "\n" << std::get<ParseExit>(result).err;
    EXPECT_EQ(*command, c.expected) << joined(c.words);
  }
}

// With no options serve picks stdio and still fills bind with kDefaultHttpBind.
TEST(CliGrammar, ServeDefaultsToStdioOnLoopback) {
  const auto result = parse({"serve"});
  // std::get throws if parsing failed or gave another command, which gtest reports as a failure of
  // this test.
  const auto& serve = std::get<Command::Serve>(std::get<Command>(result).kind);
  EXPECT_EQ(serve.mode, vorn_link::TransportMode::Stdio);
  EXPECT_EQ(serve.bind, std::string(vorn_link::kDefaultHttpBind));
}

// Error texts are checked by substring, so each case names only the part of the message it is
// about.
struct Refused {
  std::vector<std::string> words;
  std::string message;  // a part of the error text
};

// Every refused line must give status 2, nothing on standard output, and on standard error the
// wanted fragment, a usage line and a pointer to --help.
TEST(CliGrammar, RefusesLinesThatBreakTheGrammarWithStatus2) {
  // Dashed values: "-1" as a positional and "--limit -1" or "--after -5" are read as options,
  // while "--after=-5" is accepted. Ranges: one past each limit (4294967296, 9223372036854775808,
  // 65536, 18446744073709551616) is refused. "+1" is refused for the unsigned limit though "+7" is
  // accepted for after. Flags take no value, repeats are refused, options such as --json belong to
  // no command, mode values match case, and a word that is not valid UTF-8 is refused.
  const std::vector<Refused> cases = {
      {{"wallet", "bogus"}, "unrecognized subcommand 'bogus'"},
      {{"wallet", "--slk", "k"}, "unexpected argument '--slk' found"},
      {{"wallet", "list", "--json"}, "unexpected argument '--json' found"},
      {{"wallet", "list", "--link-socket-path", "/x"}, "unexpected argument '--link-socket-path' found"},
      {{"wallet", "list", "-s"}, "unexpected argument '-s' found"},
      {{"wallet", "list", "--slk", "a", "--slk", "b"}, "the argument '--slk <SLK>' cannot be used multiple times"},
      {{"wallet", "list", "--slk"}, "a value is required for '--slk <SLK>' but none was supplied"},
      {{"wallet", "list", "extra"}, "unexpected argument 'extra' found"},
      {{"wallet", "send", "W", "R"}, "the following required arguments were not provided:\n  <AMOUNT>"},
      {{"wallet", "send", "W", "R", "1", "2"}, "unexpected argument '2' found"},
      {{"wallet", "send", "W", "R", "-1"}, "unexpected argument '-1' found"},
      {{"wallet", "transactions", "W", "--limit", "4294967296"}, "invalid value '4294967296' for '--limit <LIMIT>'"},
      {{"wallet", "transactions", "W", "--limit", "ten"}, "invalid value 'ten' for '--limit <LIMIT>'"},
      {{"wallet", "transactions", "W", "--limit", "-1"}, "a value is required for '--limit <LIMIT>'"},
      {{"wallet", "transactions", "W", "--limit=+1"}, "invalid value '+1' for '--limit <LIMIT>'"},
      {{"wallet", "transactions", "W", "--after", "-5"}, "a value is required for '--after <AFTER>'"},
      {{"wallet", "transactions", "W", "--after=9223372036854775808"}, "invalid value '9223372036854775808'"},
      {{"wallet", "transactions", "W", "--offset="}, "invalid value '' for '--offset <OFFSET>'"},
      {{"wallet", "swap", "W", "a", "b", "1", "--slippage-bps", "65536"}, "invalid value '65536'"},
      {{"slk", "request", "bot", "--can-send"}, "not provided:\n  --duration <DURATION>"},
      {{"slk", "request", "--duration", "1"}, "not provided:\n  <NAME>"},
      {{"slk", "request", "bot", "--duration=-1"}, "invalid value '-1' for '--duration <DURATION>'"},
      {{"slk", "request", "bot", "--duration", "18446744073709551616"}, "invalid value"},
      {{"slk", "request", "bot", "--duration", "1", "--can-send=yes"}, "unexpected value 'yes' for '--can-send'"},
      {{"slk", "request", "bot", "--duration", "1", "--can-send", "--can-send"},
       "the argument '--can-send' cannot be used multiple times"},
      {{"slk", "request", "bot", "--duration", "1", "--duration", "2"}, "cannot be used multiple times"},
      {{"slk", "info", "T", "U"}, "unexpected argument 'U' found"},
      {{"address-book", "add", "N", "A", "--memo"}, "a value is required for '--memo <MEMO>'"},
      {{"wc", "sessions", "extra"}, "unexpected argument 'extra' found"},
      {{"wc", "connect"}, "not provided:\n  <URI>"},
      {{"wc", "connect", "wc:x", "--slk", "k"}, "unexpected argument '--slk' found"},
      {{"serve", "--mode", "HTTP"}, "invalid value 'HTTP' for '--mode <MODE>'\n  [possible values: stdio, http]"},
      {{"serve", "--json"}, "unexpected argument '--json' found"},
      {{"wallet", "list", std::string("\xff", 1)}, "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.words);
    const auto* exit = std::get_if<ParseExit>(&result);
    ASSERT_NE(exit, nullptr) << joined(c.words);
    EXPECT_EQ(exit->status, 2) << joined(c.words);
    EXPECT_TRUE(exit->out.empty()) << joined(c.words);
    EXPECT_NE(exit->err.find(c.message), std::string::npos) << joined(c.words) << "\n" << exit->err;
    // Every refusal carries a usage line under the "vorn link" program path, whatever the command.
    EXPECT_NE(exit->err.find("Usage: vorn link "), std::string::npos) << joined(c.words);
    EXPECT_NE(exit->err.find("--help"), std::string::npos) << joined(c.words);
  }
}

// The exact layout: an "error: " prefix, each missing argument on its own indented line, a blank
// line, the command's usage, a blank line and the help hint; "W" fills WALLET, so RECIPIENT and
// AMOUNT are listed in their declared order.
TEST(CliGrammar, ErrorsNameTheCommandsUsage) {
  const auto result = parse({"wallet", "send", "W"});
  EXPECT_EQ(std::get<ParseExit>(result).err,
            "error: the following required arguments were not provided:\n  <RECIPIENT>\n  <AMOUNT>\n\n"
            "Usage: vorn link wallet send [OPTIONS] <WALLET> <RECIPIENT> <AMOUNT>\n\n"
            "For more information, try '--help'.\n");
}

// A group word alone is an error, so its help page goes to standard error with status 2 and must
// equal group_help for that group under the path "vorn link <group>".
TEST(CliGrammar, GroupWithoutCommandShowsItsHelpOnStandardErrorWithStatus2) {
  for (const auto& group : group_specs()) {
    const auto result = parse({std::string(group.name)});
    const auto& exit = std::get<ParseExit>(result);
    EXPECT_EQ(exit.status, 2);
    EXPECT_TRUE(exit.out.empty());
    EXPECT_EQ(exit.err, group_help(group, "vorn link " + std::string(group.name)));
  }
}

// Help asked for by --help, -h, a help subcommand or a flag after a full line exits 0 with text
// only on standard output, even when the line before it would parse.
TEST(CliGrammar, HelpGoesToStandardOutputWithStatus0) {
  const std::vector<std::vector<std::string>> asks = {
      {"wallet", "--help"}, {"wallet", "-h"}, {"wallet", "help"},  {"wallet", "help", "send"}, {"wallet", "send", "-h"},
      {"wallet", "send", "W", "R", "1", "--help"}, {"serve", "--help"}, {"wc", "help", "sessions"}};
  for (const auto& words : asks) {
    const auto result = parse(words);
    const auto* exit = std::get_if<ParseExit>(&result);
    ASSERT_NE(exit, nullptr) << joined(words);
    EXPECT_EQ(exit->status, 0) << joined(words);
    EXPECT_TRUE(exit->err.empty()) << joined(words);
    EXPECT_FALSE(exit->out.empty()) << joined(words);
  }
  // The help subcommand and the --help flag must give the same page.
  EXPECT_EQ(std::get<ParseExit>(parse({"wallet", "help", "send"})).out,
            std::get<ParseExit>(parse({"wallet", "send", "--help"})).out);
  // Asking help for a command the group lacks is an error, not a help page.
  EXPECT_EQ(std::get<ParseExit>(parse({"wallet", "help", "nothing"})).status, 2);
}

// The send page shows the about line, usage, Arguments and Options columns aligned to the widest
// entry, and a closing note on giving the key outside the command line; the sessions page, with no
// arguments and no --slk option, has neither an Arguments section nor that note.
TEST(CliGrammar, CommandHelpLayout) {
  EXPECT_EQ(std::get<ParseExit>(parse({"wallet", "send", "--help"})).out,
            "Send SOL from a wallet\n"
            "\n"
            "Usage: vorn link wallet send [OPTIONS] <WALLET> <RECIPIENT> <AMOUNT>\n"
            "\n"
            "Arguments:\n"
            "  <WALLET>         Wallet identifier (short ID or name)\n"
            "  <RECIPIENT>      Recipient address\n"
            "  <AMOUNT>         Amount to send (e.g., \"1.5\")\n"
            "\n"
            "Options:\n"
            "      --slk <SLK>  SLK token for autonomous execution\n"
            "  -h, --help       Print help\n"
            "\n"
            "Give the key token in VORN_SLK (or VORN_SLK_FD, VORN_SLK_FILE) rather than with --slk:\n"
            "every local user can read a command line (ps).\n");
  EXPECT_EQ(std::get<ParseExit>(parse({"wc", "sessions", "--help"})).out,
            "List active WalletConnect sessions\n\nUsage: vorn link wc sessions\n\nOptions:\n  -h, --help  Print help\n");
}

// Driven by the spec tables, so every group and command is covered: each page must begin with its
// about text, a group page must list each command's about text, and a command page must show each
// argument's arg_display form and help text.
TEST(CliGrammar, HelpNamesEveryArgumentWithItsTextDefaultAndValues) {
  for (const auto& group : group_specs()) {
    const std::string group_page = std::get<ParseExit>(parse({std::string(group.name), "--help"})).out;
    EXPECT_TRUE(group_page.starts_with(std::string(group.about) + "\n")) << group_page;
    for (const auto& command : group.commands) {
      EXPECT_NE(group_page.find(std::string(command.about)), std::string::npos) << command.name;
      const auto page =
          std::get<ParseExit>(parse({std::string(group.name), std::string(command.name), "--help"})).out;
      EXPECT_TRUE(page.starts_with(std::string(command.about) + "\n")) << page;
      for (const auto& arg : command.args) {
        EXPECT_NE(page.find(arg_display(arg)), std::string::npos) << page;
        EXPECT_NE(page.find(std::string(arg.help)), std::string::npos) << page;
      }
    }
  }
  // Defaults and possible values are printed in brackets; these two pages are checked by hand.
  EXPECT_NE(std::get<ParseExit>(parse({"address-book", "add", "-h"})).out.find("[default: solana]"),
            std::string::npos);
  const auto serve_page = std::get<ParseExit>(parse({"serve", "-h"})).out;
  EXPECT_NE(serve_page.find("[possible values: stdio, http]"), std::string::npos);
  EXPECT_NE(serve_page.find("[default: stdio]"), std::string::npos);
  // A required option appears in the usage line after [OPTIONS] and before the positional NAME.
  EXPECT_NE(std::get<ParseExit>(parse({"slk", "request", "-h"}))
                .out.find("Usage: vorn link slk request [OPTIONS] --duration <DURATION> <NAME>\n"),
            std::string::npos);
}

// The groups and their commands must stay in the order group_specs lists them, since the expected
// strings are compared whole.
TEST(CliGrammar, GroupsAndCommandsInDeclarationOrder) {
  std::vector<std::string> names;
  for (const auto& g : group_specs()) {
    std::string line(g.name);
    for (const auto& c : g.commands) line += " " + std::string(c.name);
    names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "wallet list receive send details balance transactions token-list token-send swap",
                       "slk request info revoke", "address-book list add", "wc connect sessions disconnect"}));
  // has_subcommand matches exactly: serve and the four groups are known, but help, tui, a
  // wrong-case name and an empty word are not.
  for (const char* word : {"serve", "wallet", "slk", "address-book", "wc"}) EXPECT_TRUE(has_subcommand(word));
  for (const char* word : {"help", "tui", "Wallet", ""}) EXPECT_FALSE(has_subcommand(word));
}

}  // namespace
