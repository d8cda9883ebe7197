// The definitions of the agent commands: groups, commands, their arguments with
// value types, defaults and help texts, and the help pages built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn_link::cli {

enum class ValueType { Text, TextList, U64, I64, U32, U16, Flag, Mode };

struct ArgSpec {
  std::string_view id;  // field name; the option is "--" + id with '-' for '_'
  bool positional = false;
  ValueType type = ValueType::Text;
  bool required = false;
  std::string_view default_value;  // empty: no default
  std::string_view help;
};

struct CommandSpec {
  std::string_view name;
  std::string_view about;
  std::vector<ArgSpec> args;  // in declaration order
};

struct GroupSpec {
  std::string_view name;
  std::string_view about;
  std::vector<CommandSpec> commands;
};

// The `serve` command and the four groups, in declaration order.
const CommandSpec& serve_spec();
const std::vector<GroupSpec>& group_specs();
const GroupSpec* find_group(std::string_view name);
const CommandSpec* find_command(const GroupSpec& group, std::string_view name);

// "--min-amount".
std::string option_name(const ArgSpec& arg);
// "MIN_AMOUNT".
std::string value_name(const ArgSpec& arg);
// "<WALLET>", "--limit <LIMIT>" or "--can-send".
std::string arg_display(const ArgSpec& arg);

// "vorn link wallet send [OPTIONS] <WALLET> <RECIPIENT> <AMOUNT>".
std::string usage_line(const CommandSpec& command, std::string_view path);
// "vorn link wallet <COMMAND>".
std::string group_usage_line(const GroupSpec& group, std::string_view path);

// Help pages; `path` is the command as typed, such as "vorn link wallet send".
std::string command_help(const CommandSpec& command, std::string_view path);
std::string group_help(const GroupSpec& group, std::string_view path);

}  // namespace vorn_link::cli
