/*
 * Reads the words after `vorn link <word>` against the grammar tables into a Command, or into a
 * ParseExit for help or a grammar error. parse_command resolves `serve` or a group and its command
 * name and handles the help forms. read_words then walks the remaining words, matching long
 * options, positional slots and "--", checking UTF-8, integer ranges and mode values, and collects
 * each argument's words in a Raw map keyed by identifier. Values reads that map, falling back to
 * the spec's defaults, and one builder per group maps the command name to its command struct.
 */
#include "link/cli_parse.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "json/utf8.hpp"
#include "link/cli_grammar.hpp"
#include "link/key_token.hpp"

namespace vorn_link::cli {
namespace {

// The words given for each argument of one command, keyed by identifier.
using Raw = std::map<std::string_view, std::vector<std::string>>;

// Status 2 with the message and usage on standard error, the exit every grammar mistake takes.
ParseExit grammar_error(const std::string& message, const std::string& usage) {
  return ParseExit{2, {}, fmt::format("error: {}\n\nUsage: {}\n\nFor more information, try '--help'.\n", message, usage)};
}

// Why `value` is not a decimal integer within [min, max]; none when it is.
template <class T>
std::optional<std::string> integer_problem(std::string_view value) {
  if (value.empty()) return "cannot parse integer from empty string";
  std::string_view digits = value;
  // For unsigned types the sign is kept, so "-5" or "+5" fails the digit loop with "invalid digit
  // found in string" before any range check.
  const bool negative = digits.front() == '-';
  if (std::numeric_limits<T>::is_signed && (digits.front() == '+' || negative)) digits.remove_prefix(1);
  // A lone "+" or "-" for a signed type leaves no digits.
  if (digits.empty()) return "invalid digit found in string";
  for (char c : digits) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  T out{};
  // from_chars accepts a leading '-' but not '+', so the text is rebuilt from the digits with only
  // a minus restored: "+42" becomes "42" and "-7" stays "-7".
  const std::string text = negative ? "-" + std::string(digits) : std::string(digits);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec == std::errc::result_out_of_range || end != text.data() + text.size()) {
    // The 16- and 32-bit types name their range, so "70000" for U16 reads "70000 is not in
    // 0..=65535"; the 64-bit types report the direction from the sign instead.
    if constexpr (sizeof(T) < 8) return fmt::format("{} is not in 0..={}", value, std::numeric_limits<T>::max());
    return negative ? "number too small to fit in target type" : "number too large to fit in target type";
  }
  return std::nullopt;
}

// Only the integer types are checked here; Text, TextList and Flag always pass, and Mode is
// checked in read_words.
std::optional<std::string> value_problem(const ArgSpec& arg, std::string_view value) {
  switch (arg.type) {
    case ValueType::U64:
      return integer_problem<std::uint64_t>(value);
    case ValueType::I64:
      return integer_problem<std::int64_t>(value);
    case ValueType::U32:
      return integer_problem<std::uint32_t>(value);
    case ValueType::U16:
      return integer_problem<std::uint16_t>(value);
    default:
      return std::nullopt;
  }
}

// Skips a leading '+' because from_chars rejects one; if parsing fails, out keeps its zero value.
template <class T>
T to_integer(const std::string& text) {
  T out{};
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') ++begin;
  std::from_chars(begin, text.data() + text.size(), out);
  return out;
}

// Compares against the full "--name" form of each non-positional argument, so prefixes and short
// forms never match.
const ArgSpec* find_option(const CommandSpec& c, std::string_view name) {
  for (const auto& a : c.args) {
    if (!a.positional && option_name(a) == name) return &a;
  }
  return nullptr;
}

// The words of one command, checked against its definition. Help and grammar
// errors end the parse with a ParseExit.
std::variant<Raw, ParseExit> read_words(const CommandSpec& spec, std::span<const std::string> args,
                                        const std::string& path) {
  // Built once and reused in every error this command reports.
  const std::string usage = usage_line(spec, path);
  std::vector<const ArgSpec*> positionals;
  for (const auto& a : spec.args) {
    if (a.positional) positionals.push_back(&a);
  }
  Raw raw;
  std::size_t next_positional = 0;
  bool only_positional = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (!vorn_json::is_valid_utf8(word)) return grammar_error("invalid UTF-8 was detected in one or more arguments", usage);
    // A lone "-" does not count as an option and fills a positional slot.
    const bool looks_like_option = word.size() > 1 && word.front() == '-';
    // After "--", every later word, including "-h" and words starting with '-', goes to a
    // positional slot.
    if (!only_positional && word == "--") {
      only_positional = true;
      continue;
    }
    // Words are checked in order, so a grammar error earlier on the line wins over a later --help.
    if (!only_positional && (word == "-h" || word == "--help")) return ParseExit{0, command_help(spec, path), {}};
    if (!only_positional && looks_like_option) {
      const auto eq = word.find('=');
      const std::string name = word.substr(0, eq);
      // Only words starting with "--" are looked up, and the name ends at '=': "--limit=5" looks
      // up "--limit", while "-x" is always unexpected.
      const ArgSpec* opt = word.starts_with("--") ? find_option(spec, name) : nullptr;
      if (opt == nullptr) return grammar_error(fmt::format("unexpected argument '{}' found", name), usage);
      const std::string display = arg_display(*opt);
      auto& slot = raw[opt->id];
      if (opt->type == ValueType::Flag) {
        if (eq != std::string::npos) {
          return grammar_error(
              fmt::format("unexpected value '{}' for '{}' found; no more were expected", word.substr(eq + 1), display),
              usage);
        }
        if (!slot.empty()) return grammar_error(fmt::format("the argument '{}' cannot be used multiple times", display), usage);
        // A flag stores one empty word; Values::flag tests only its presence.
        slot.emplace_back();
        continue;
      }
      std::string value;
      if (eq != std::string::npos) {
        value = word.substr(eq + 1);
      } else if (i + 1 < args.size() && !(args[i + 1].size() > 1 && args[i + 1].front() == '-')) {
        value = args[++i];
        if (!vorn_json::is_valid_utf8(value)) {
          return grammar_error("invalid UTF-8 was detected in one or more arguments", usage);
        }
      } else {
        return grammar_error(fmt::format("a value is required for '{}' but none was supplied", display), usage);
      }
      // Only TextList options may repeat, and each repetition appends to the same slot.
      if (opt->type != ValueType::TextList && !slot.empty()) {
        return grammar_error(fmt::format("the argument '{}' cannot be used multiple times", display), usage);
      }
      if (opt->type == ValueType::Mode && value != "stdio" && value != "http") {
        return grammar_error(
            fmt::format("invalid value '{}' for '{}'\n  [possible values: stdio, http]", value, display), usage);
      }
      if (auto problem = value_problem(*opt, value)) {
        return grammar_error(fmt::format("invalid value '{}' for '{}': {}", value, display, *problem), usage);
      }
      // Splits on every comma, keeping empty parts: "a,,b" gives "a", "" and "b", and an empty
      // value gives one empty entry.
      if (opt->type == ValueType::TextList) {
        std::size_t start = 0;
        for (;;) {
          const auto comma = value.find(',', start);
          slot.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
      } else {
        slot.push_back(std::move(value));
      }
      continue;
    }
    // Runs when a positional word is left over after every positional slot is filled.
    if (next_positional >= positionals.size()) {
      return grammar_error(fmt::format("unexpected argument '{}' found", word), usage);
    }
    raw[positionals[next_positional++]->id].push_back(word);
  }

  // Checked only after all words, so every missing argument is listed in one error; a default does
  // not satisfy a required argument, because only given words are in raw.
  std::string missing;
  for (const auto& a : spec.args) {
    if (a.required && !raw.contains(a.id)) missing += "\n  " + arg_display(a);
  }
  if (!missing.empty()) {
    return grammar_error("the following required arguments were not provided:" + missing, usage);
  }
  return raw;
}

// Typed reads of checked words.
struct Values {
  // Holds references only, so a Values must not outlive the spec or the Raw map it reads.
  const CommandSpec& spec;
  const Raw& raw;

  std::optional<std::string> text(std::string_view id) const {
    // The first given word wins, which for a TextList is its first item; otherwise the default,
    // where an empty default means none.
    if (auto it = raw.find(id); it != raw.end()) return it->second.front();
    for (const auto& a : spec.args) {
      if (a.id == id && !a.default_value.empty()) return std::string(a.default_value);
    }
    return std::nullopt;
  }
  // Gives an empty string when absent; read_words has already rejected a missing required
  // argument.
  std::string required(std::string_view id) const { return text(id).value_or(std::string{}); }
  std::vector<std::string> list(std::string_view id) const {
    auto it = raw.find(id);
    return it == raw.end() ? std::vector<std::string>{} : it->second;
  }
  bool flag(std::string_view id) const { return raw.contains(id); }
  template <class T>
  std::optional<T> number(std::string_view id) const {
    auto t = text(id);
    if (!t) return std::nullopt;
    // The text here has passed integer_problem or is a spec default.
    return to_integer<T>(*t);
  }
};

WalletCommand wallet_command(std::string_view name, const Values& v) {
  if (name == "list") return {WalletCommand::List{v.text("slk")}};
  if (name == "receive") return {WalletCommand::Receive{v.required("wallet"), v.text("slk")}};
  if (name == "send") {
    return {WalletCommand::Send{v.required("wallet"), v.required("recipient"), v.required("amount"), v.text("slk")}};
  }
  if (name == "details") return {WalletCommand::Details{v.required("wallet"), v.text("slk")}};
  if (name == "balance") return {WalletCommand::Balance{v.required("wallet"), v.text("slk")}};
  if (name == "transactions") {
    WalletCommand::Transactions t;
    t.wallet = v.required("wallet");
    t.direction = v.text("direction");
    t.min_amount = v.text("min_amount");
    t.max_amount = v.text("max_amount");
    t.counterparty = v.text("counterparty");
    t.token_mint = v.text("token_mint");
    t.after = v.number<std::int64_t>("after");
    t.before = v.number<std::int64_t>("before");
    t.limit = v.number<std::uint32_t>("limit");
    t.offset = v.number<std::uint32_t>("offset");
    t.slk = v.text("slk");
    return {std::move(t)};
  }
  if (name == "token-list") return {WalletCommand::TokenList{v.required("wallet"), v.text("slk")}};
  if (name == "token-send") {
    return {WalletCommand::TokenSend{v.required("wallet"), v.required("mint"), v.required("recipient"),
                                     v.required("amount"), v.text("slk")}};
  }
  // Any name not matched above builds a Swap; names reach here only after find_command accepted
  // them.
  WalletCommand::Swap s;
  s.wallet = v.required("wallet");
  s.input_mint = v.required("input_mint");
  s.output_mint = v.required("output_mint");
  s.amount = v.required("amount");
  s.slippage_bps = v.number<std::uint16_t>("slippage_bps");
  s.platform = v.text("platform");
  s.slk = v.text("slk");
  return {std::move(s)};
}

SlkCommand slk_command(std::string_view name, const Values& v) {
  if (name == "info") return {SlkCommand::Info{v.text("token")}};
  if (name == "revoke") return {SlkCommand::Revoke{v.text("token")}};
  SlkCommand::Request r;
  r.name = v.required("name");
  r.wallets = v.list("wallets");
  // An absent duration becomes 0.
  r.duration = v.number<std::uint64_t>("duration").value_or(0);
  r.can_balance = v.flag("can_balance");
  r.can_receive = v.flag("can_receive");
  r.can_send = v.flag("can_send");
  r.can_sign = v.flag("can_sign");
  r.can_send_tokens = v.flag("can_send_tokens");
  r.can_swap = v.flag("can_swap");
  r.max_amount_per_tx = v.text("max_amount_per_tx");
  r.total_amount = v.text("total_amount");
  r.whitelist = v.list("whitelist");
  r.allowed_tokens = v.list("allowed_tokens");
  r.denied_tokens = v.list("denied_tokens");
  r.max_slippage_bps = v.number<std::uint16_t>("max_slippage_bps");
  return {std::move(r)};
}

AddressBookCommand address_book_command(std::string_view name, const Values& v) {
  if (name == "list") return {AddressBookCommand::List{v.text("slk")}};
  AddressBookCommand::Add a;
  a.name = v.required("name");
  a.address = v.required("address");
  a.network = v.required("network");
  a.memo = v.text("memo");
  a.slk = v.text("slk");
  return {std::move(a)};
}

WcCommand wc_command(std::string_view name, const Values& v) {
  if (name == "connect") return {WcCommand::Connect{v.required("uri")}};
  if (name == "sessions") return {WcCommand::Sessions{}};
  return {WcCommand::Disconnect{v.required("session")}};
}

Command to_command(std::string_view group, std::string_view name, const Values& v) {
  if (group == "wallet") return {wallet_command(name, v)};
  if (group == "slk") return {slk_command(name, v)};
  if (group == "address-book") return {address_book_command(name, v)};
  // Any group other than the three above builds a wc command; parse_command calls this only after
  // find_group succeeded.
  return {wc_command(name, v)};
}

ParseResult parse_serve(std::span<const std::string> args, const std::string& path) {
  const CommandSpec& spec = serve_spec();
  auto words = read_words(spec, args, path);
  if (auto* exit = std::get_if<ParseExit>(&words)) return *exit;
  const Values v{spec, std::get<Raw>(words)};
  Command::Serve serve;
  // Any mode other than "http" means stdio; read_words has already limited the value to those two.
  serve.mode = v.required("mode") == "http" ? TransportMode::Http : TransportMode::Stdio;
  serve.bind = v.required("bind");
  return Command{serve};
}

}  // namespace

bool has_subcommand(std::string_view word) {
  return word == "serve" || word == "wallet" || word == "slk" || word == "address-book" || word == "wc";
}

ParseResult parse_command(std::string_view word, std::span<const std::string> args, std::string_view link_path) {
  // For instance "vorn link wallet"; command paths add the command name after this.
  const std::string group_path = fmt::format("{} {}", link_path, word);
  if (word == "serve") return parse_serve(args, group_path);
  const GroupSpec* group = find_group(word);
  if (group == nullptr) {
    // An unknown word is reported against the usage of `link` itself, not of a group.
    return ParseExit{2, {},
                     fmt::format("error: unrecognized subcommand '{}'\n\nUsage: {} [OPTIONS] [COMMAND]\n\nFor more "
                                 "information, try '--help'.\n",
                                 word, link_path)};
  }
  const std::string group_usage = group_usage_line(*group, group_path);
  // A group needs one of its commands.
  if (args.empty()) return ParseExit{2, {}, group_help(*group, group_path)};
  const std::string& name = args.front();
  if (name == "-h" || name == "--help") return ParseExit{0, group_help(*group, group_path), {}};
  // "help" alone shows the group help; "help send" shows that command's help under the path "vorn
  // link wallet send", and any further word is rejected.
  if (name == "help") {
    if (args.size() == 1) return ParseExit{0, group_help(*group, group_path), {}};
    const CommandSpec* target = find_command(*group, args[1]);
    if (target == nullptr) return grammar_error(fmt::format("unrecognized subcommand '{}'", args[1]), group_usage);
    if (args.size() > 2) return grammar_error(fmt::format("unexpected argument '{}' found", args[2]), group_usage);
    return ParseExit{0, command_help(*target, group_path + " " + args[1]), {}};
  }
  // Any option given before the command name is rejected, apart from the help forms above.
  if (name.size() > 1 && name.front() == '-') {
    return grammar_error(fmt::format("unexpected argument '{}' found", name), group_usage);
  }
  const CommandSpec* spec = find_command(*group, name);
  if (spec == nullptr) return grammar_error(fmt::format("unrecognized subcommand '{}'", name), group_usage);

  const std::string path = group_path + " " + name;
  // The command name itself is dropped before its arguments are read.
  auto words = read_words(*spec, args.subspan(1), path);
  if (auto* exit = std::get_if<ParseExit>(&words)) return *exit;
  return to_command(word, name, Values{*spec, std::get<Raw>(words)});
}

// Scans the raw words, not the parsed command, so "--slk" or "--slk=..." anywhere, even after
// "--", gives the argv warning, and that warning takes precedence over the token-argument warning.
const char* key_token_warning(const Command& command, std::span<const std::string> args) {
  for (const auto& arg : args)
    if (arg == "--slk" || arg.starts_with("--slk=")) return kKeyTokenInArgvWarning;
  if (const auto* slk = std::get_if<SlkCommand>(&command.kind)) {
    // The token given as the positional argument of `slk info` or `slk revoke`.
    if (const auto* info = std::get_if<SlkCommand::Info>(&slk->kind); info && info->token) return kKeyTokenArgumentWarning;
    if (const auto* revoke = std::get_if<SlkCommand::Revoke>(&slk->kind); revoke && revoke->token)
      return kKeyTokenArgumentWarning;
  }
  return nullptr;
}

}  // namespace vorn_link::cli
