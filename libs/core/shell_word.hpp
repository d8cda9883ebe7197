// A path or word as one word of a POSIX shell command, for the commands that
// error texts give the human to copy: a directory with a space or a quote in
// its name stays one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn_core {

// In single quotes, each single quote inside written as '\''.
std::string shell_word(std::string_view text);

// Commands for the human to paste, carried after an error's text: each on a
// line of its own, so that whoever shows the error prints them apart from
// its one quoted line, exactly as they are.
std::string with_commands(std::string text, const std::vector<std::string>& commands);

struct TextAndCommands {
  std::string text;
  std::vector<std::string> commands;
};
// The text and the commands with_commands() put together.
TextAndCommands split_commands(std::string_view text);

}  // namespace vorn_core
