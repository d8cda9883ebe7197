/*
 * Holds the agent command-line grammar as static tables and renders usage and help text from them.
 * Each command is a list of ArgSpec entries giving position, value type, whether it is required, a
 * default and help text. group_specs builds the groups once, find_group and find_command search
 * them by name, and usage_line, command_help and group_help turn a spec plus the caller's command
 * path into text. The serve command lives apart in serve_spec.
 */
#include "link/cli_grammar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "link/run_mcp.hpp"

namespace vorn_link::cli {
namespace {

// Field order is id, positional, type, required, default, help. positional makes a required
// positional, optional_positional one that may be absent, and text, list, flag and number make
// options that are not required.
ArgSpec positional(std::string_view id, std::string_view help) { return {id, true, ValueType::Text, true, {}, help}; }
ArgSpec optional_positional(std::string_view id, std::string_view help) {
  return {id, true, ValueType::Text, false, {}, help};
}
ArgSpec text(std::string_view id, std::string_view help) { return {id, false, ValueType::Text, false, {}, help}; }
ArgSpec list(std::string_view id, std::string_view help) { return {id, false, ValueType::TextList, false, {}, help}; }
ArgSpec flag(std::string_view id, std::string_view help) { return {id, false, ValueType::Flag, false, {}, help}; }
ArgSpec number(std::string_view id, ValueType type, std::string_view help) { return {id, false, type, false, {}, help}; }

// Arguments shared by the wallet commands.
const ArgSpec kWallet = positional("wallet", "Wallet identifier (short ID or name)");
const ArgSpec kRecipient = positional("recipient", "Recipient address");
const ArgSpec kMint = positional("mint", "Token mint address");
const ArgSpec kSlk = text("slk", "SLK token for autonomous execution");
// Help for the optional token argument of slk info and slk revoke, whose token may come from the
// environment instead.
constexpr std::string_view kTokenArgumentHelp =
    "The SLK token (when absent: VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE)";
// Ends the help of every command that takes a key token.
constexpr std::string_view kKeyTokenAdvice =
    "Give the key token in VORN_SLK (or VORN_SLK_FD, VORN_SLK_FILE) rather than with --slk:\n"
    "every local user can read a command line (ps).\n";
// command_help fills {path} with the command path, so the example names the command being helped.
// The text is used as a format string, so it may hold no other braces.
constexpr std::string_view kTokenArgumentAdvice =
    "Give the key token in VORN_SLK (or VORN_SLK_FD, VORN_SLK_FILE) rather than as an argument:\n"
    "every local user can read a command line (ps). For example, with the token in a file only you can read:\n"
    "  VORN_SLK_FILE=path/to/token {path}\n";

// Groups and commands appear in help in the order built here. Every wallet and address-book
// command carries kSlk, and that makes command_help add the key-token advice.
std::vector<GroupSpec> build_groups() {
  GroupSpec wallet{"wallet", "Wallet operations", {}};
  wallet.commands = {
      {"list", "List available wallets", {kSlk}},
      {"receive", "Get wallet receive address", {kWallet, kSlk}},
      {"send", "Send SOL from a wallet",
       {kWallet, kRecipient, positional("amount", "Amount to send (e.g., \"1.5\")"), kSlk}},
      {"details", "Get wallet details (name, address, network)", {kWallet, kSlk}},
      {"balance", "Get wallet balance (triggers RPC refresh)", {kWallet, kSlk}},
      {"transactions",
       "Get transaction history",
       {kWallet, text("direction", "Filter by direction: \"sent\" or \"received\""),
        text("min_amount", "Minimum amount"), text("max_amount", "Maximum amount"),
        text("counterparty", "Filter by counterparty address"), text("token_mint", "Filter by token mint address"),
        number("after", ValueType::I64, "Unix timestamp lower bound"),
        number("before", ValueType::I64, "Unix timestamp upper bound"),
        number("limit", ValueType::U32, "Max results (default 20, max 100)"),
        number("offset", ValueType::U32, "Pagination offset"), kSlk}},
      {"token-list", "List SPL tokens in a wallet", {kWallet, kSlk}},
      {"token-send", "Send SPL tokens",
       {kWallet, kMint, kRecipient, positional("amount", "Amount to send (e.g., \"100.5\")"), kSlk}},
      {"swap",
       "Swap tokens via DEX (Jupiter/Raydium)",
       {kWallet, positional("input_mint", "Input token: mint address or symbol (SOL, USDC, BONK, etc.)"),
        positional("output_mint", "Output token: mint address or symbol"),
        positional("amount", "Amount of input token to swap (e.g., \"1.5\", or \"max\" for entire balance)"),
        number("slippage_bps", ValueType::U16, "Slippage tolerance in basis points (default: 50 = 0.5%)"),
        text("platform", "DEX platform: \"jupiter\", \"raydium\", or omit for auto"), kSlk}},
  };

  // duration is the only required option in these tables, so the slk request usage shows
  // --duration <DURATION> ahead of <NAME>. The can_ entries are flags and are shown without a
  // value.
  GroupSpec slk{"slk", "SLK (Short Lived Key) operations", {}};
  slk.commands = {
      {"request",
       "Request a new SLK",
       {positional("name", "Human-readable name for this SLK"),
        list("wallets", "Wallet names to include (comma-separated)"),
        ArgSpec{"duration", false, ValueType::U64, true, {}, "Duration in seconds"},
        flag("can_balance", "Permission: can check balance"),
        flag("can_receive", "Permission: can receive (get addresses)"), flag("can_send", "Permission: can send SOL"),
        flag("can_sign", "Permission: can sign messages"), flag("can_send_tokens", "Permission: can send SPL tokens"),
        flag("can_swap", "Permission: can swap tokens via DEX"),
        text("max_amount_per_tx", "Max SOL per transaction (e.g., \"0.1\")"),
        text("total_amount", "Total SOL budget (e.g., \"1.0\")"),
        list("whitelist", "Whitelist of allowed recipient addresses (comma-separated)"),
        list("allowed_tokens", "Allowed token mints (comma-separated)"),
        list("denied_tokens", "Denied token mints (comma-separated)"),
        number("max_slippage_bps", ValueType::U16, "Max slippage for swaps in basis points")}},
      {"info", "Get SLK info by token", {optional_positional("token", kTokenArgumentHelp)}},
      {"revoke", "Revoke an active SLK", {optional_positional("token", kTokenArgumentHelp)}},
  };

  // network has a default, so arg_text ends its help with [default: solana].
  GroupSpec address_book{"address-book", "Address book operations", {}};
  address_book.commands = {
      {"list", "List saved contacts", {kSlk}},
      {"add",
       "Add a contact",
       {positional("name", "Contact name"), positional("address", "Wallet address"),
        ArgSpec{"network", false, ValueType::Text, false, "solana", "Network (default: \"solana\")"},
        text("memo", "Optional memo/note"), kSlk}},
  };

  // These commands take no key token and no optional option, so their usage lines have no
  // [OPTIONS] and their help has no token advice.
  GroupSpec wc{"wc", "WalletConnect operations", {}};
  wc.commands = {
      {"connect", "Initiate WalletConnect pairing with a DApp URI",
       {positional("uri", "WalletConnect pairing URI (starts with 'wc:')")}},
      {"sessions", "List active WalletConnect sessions", {}},
      {"disconnect", "Disconnect a WalletConnect session",
       {positional("session", "Session identifier: topic prefix or peer DApp name")}},
  };

  return {std::move(wallet), std::move(slk), std::move(address_book), std::move(wc)};
}

// Decides whether a usage line shows [OPTIONS]: true when any argument is an option that is not
// required, flags included.
bool has_optional_options(const CommandSpec& c) {
  return std::any_of(c.args.begin(), c.args.end(), [](const ArgSpec& a) { return !a.positional && !a.required; });
}

// One entry of a help listing: the left column and its text.
struct Row {
  std::string left;
  std::string text;
};

// Pads the left column to width, then two spaces and the text. Trailing spaces are trimmed, so an
// empty text leaves no padding behind.
void append_section(std::string& out, std::string_view title, const std::vector<Row>& rows, std::size_t width) {
  if (rows.empty()) return;
  out += fmt::format("\n{}:\n", title);
  for (const auto& r : rows) {
    out += fmt::format("  {:<{}}  {}", r.left, width, r.text);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\n";
  }
}

// One width over several sections keeps the text of Arguments and Options in the same column.
std::size_t widest(std::initializer_list<const std::vector<Row>*> sections) {
  std::size_t w = 0;
  for (const auto* s : sections) {
    for (const auto& r : *s) w = std::max(w, r.left.size());
  }
  return w;
}

// Example: the serve mode option reads "Transport mode: stdio (default) or http [default: stdio]
// [possible values: stdio, http]".
std::string arg_text(const ArgSpec& a) {
  std::string text(a.help);
  if (!a.default_value.empty()) text += fmt::format(" [default: {}]", a.default_value);
  if (a.type == ValueType::Mode) text += " [possible values: stdio, http]";
  return text;
}

}  // namespace

// Built on first call. Because it is not in group_specs, find_group never returns it.
const CommandSpec& serve_spec() {
  static const CommandSpec spec{
      "serve",
      "Start MCP server (stdio or HTTP mode)",
      {ArgSpec{"mode", false, ValueType::Mode, false, "stdio", "Transport mode: stdio (default) or http"},
       ArgSpec{"bind", false, ValueType::Text, false, kDefaultHttpBind,
               "Bind address for HTTP mode (ignored in stdio mode)"}}};
  return spec;
}

// Built on first call and never changed afterwards, so pointers from find_group and find_command
// stay valid.
const std::vector<GroupSpec>& group_specs() {
  static const std::vector<GroupSpec> groups = build_groups();
  return groups;
}

// Linear search by exact name; nullptr when no group matches.
const GroupSpec* find_group(std::string_view name) {
  for (const auto& g : group_specs()) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

const CommandSpec* find_command(const GroupSpec& group, std::string_view name) {
  for (const auto& c : group.commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Example: max_amount_per_tx becomes --max-amount-per-tx.
std::string option_name(const ArgSpec& arg) {
  std::string name = "--" + std::string(arg.id);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Upper-cases ASCII letters only, so input_mint becomes INPUT_MINT.
std::string value_name(const ArgSpec& arg) {
  std::string name(arg.id);
  for (auto& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return name;
}

// Examples: wallet gives <WALLET>, the optional token gives [TOKEN], the flag can_send gives
// --can-send, and limit gives --limit <LIMIT>.
std::string arg_display(const ArgSpec& arg) {
  if (arg.positional) return (arg.required ? "<" : "[") + value_name(arg) + (arg.required ? ">" : "]");
  if (arg.type == ValueType::Flag) return option_name(arg);
  return option_name(arg) + " <" + value_name(arg) + ">";
}

// [OPTIONS] comes first when any optional option exists, then required options, then positionals
// in declared order. Example for slk request under path P: P [OPTIONS] --duration <DURATION>
// <NAME>.
std::string usage_line(const CommandSpec& command, std::string_view path) {
  std::string out(path);
  if (has_optional_options(command)) out += " [OPTIONS]";
  for (const auto& a : command.args) {
    if (!a.positional && a.required) out += " " + arg_display(a);
  }
  for (const auto& a : command.args) {
    if (a.positional) out += " " + arg_display(a);
  }
  return out;
}

// Ignores the group: every group takes a subcommand.
std::string group_usage_line(const GroupSpec&, std::string_view path) { return std::string(path) + " <COMMAND>"; }

std::string command_help(const CommandSpec& command, std::string_view path) {
  std::vector<Row> arguments;
  std::vector<Row> options;
  for (const auto& a : command.args) {
    if (a.positional) {
      arguments.push_back({arg_display(a), arg_text(a)});
    } else {
      // The four-space indent lines option names up under the --help of the "-h, --help" row.
      options.push_back({"    " + arg_display(a), arg_text(a)});
    }
  }
  // This row is always added, so the Options section is never empty.
  options.push_back({"-h, --help", "Print help"});
  const std::size_t width = widest({&arguments, &options});
  std::string out = fmt::format("{}\n\nUsage: {}\n", command.about, usage_line(command, path));
  append_section(out, "Arguments", arguments, width);
  append_section(out, "Options", options, width);
  // The advice depends on argument ids. slk adds the key-token advice, and token adds the file
  // example with the path filled in, formatted by fmt::runtime without a compile-time check.
  const bool takes_key_token =
      std::any_of(command.args.begin(), command.args.end(), [](const ArgSpec& a) { return a.id == "slk"; });
  if (takes_key_token) out += "\n" + std::string(kKeyTokenAdvice);
  const bool names_key_token =
      std::any_of(command.args.begin(), command.args.end(), [](const ArgSpec& a) { return a.id == "token"; });
  if (names_key_token) out += "\n" + fmt::format(fmt::runtime(kTokenArgumentAdvice), fmt::arg("path", path));
  return out;
}

std::string group_help(const GroupSpec& group, std::string_view path) {
  std::vector<Row> commands;
  for (const auto& c : group.commands) commands.push_back({std::string(c.name), std::string(c.about)});
  // A help row is listed with the group's commands although no such entry is in the command table.
  commands.push_back({"help", "Print this message or the help of the given subcommand(s)"});
  std::vector<Row> options{{"-h, --help", "Print help"}};
  const std::size_t width = widest({&commands, &options});
  std::string out = fmt::format("{}\n\nUsage: {}\n", group.about, group_usage_line(group, path));
  append_section(out, "Commands", commands, width);
  append_section(out, "Options", options, width);
  return out;
}

}  // namespace vorn_link::cli
