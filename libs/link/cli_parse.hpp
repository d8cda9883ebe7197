// Reading the words after `vorn link <word>` into a Command. The parser judges
// each value by its form only and sends nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "link/cli_command.hpp"

namespace vorn_link::cli {

// What happens instead of a command: help on standard output with status 0, or
// a line that breaks the grammar, on standard error with status 2.
struct ParseExit {
  int status = 0;
  std::string out;
  std::string err;
  bool operator==(const ParseExit&) const = default;
};

using ParseResult = std::variant<Command, ParseExit>;

inline constexpr std::string_view kLinkPath = "vorn link";

// True for exactly "serve", "wallet", "slk", "address-book" and "wc".
bool has_subcommand(std::string_view word);

// The warning for a key token on the command line (--slk, or the token
// argument of `slk info` and `slk revoke`), shown once; null when none is there.
const char* key_token_warning(const Command& command, std::span<const std::string> args);

// `word` is the command or group name, `args` the words after it; `link_path`
// is how usage lines name the `link` command.
ParseResult parse_command(std::string_view word, std::span<const std::string> args,
                          std::string_view link_path = kLinkPath);

}  // namespace vorn_link::cli
