// The definition of the command line: commands, options and their help texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::cli_grammar {

enum class ValueType { Flag, Path, Text, SocketAddress };

struct PossibleValue {
  std::string_view name;
  std::string_view help;
};

struct OptionSpec {
  std::string_view long_name;
  char short_name = 0;
  std::string_view value_name;  // empty for flags
  ValueType type = ValueType::Text;
  std::string_view help;
  std::string_view long_help;   // empty: the help text
  std::string_view env;         // empty: no fallback
  std::string default_value;    // shown as [default: ...]
  std::vector<PossibleValue> possible;
};

struct CommandSpec {
  std::string_view name;
  std::string_view about;
  std::vector<OptionSpec> options;
  std::vector<CommandSpec> subcommands;
  bool is_root = false;
  bool subcommand_required = false;
};

const CommandSpec& root_command();
const OptionSpec* find_long(const CommandSpec& c, std::string_view name);
const OptionSpec* find_short(const CommandSpec& c, char name);
const CommandSpec* find_subcommand(const CommandSpec& c, std::string_view name);

// "--data-dir <DATA_DIR>" or "--stop".
std::string option_display(const OptionSpec& o);
// "vorn [OPTIONS] [COMMAND]".
std::string usage_line(const CommandSpec& c, const std::string& path);
// Short (-h) or long (--help) help; environment notes show the current values.
std::string help_text(const CommandSpec& c, const std::string& path, bool long_form,
                      const std::function<std::optional<std::string>(std::string_view)>& env);

}  // namespace vorn::cli_grammar
