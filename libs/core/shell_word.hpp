// A path or word as one word of a POSIX shell command, for the commands that
// error texts give the human to copy: a directory with a space or a quote in
// its name stays one argument, and the shell gets the name's own bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_core {

// One word, on one line of printable text, that gives the shell exactly the
// bytes of `text`: in single quotes (each single quote inside written as '\''),
// or, when `text` holds bytes that are not printable text (not UTF-8, control
// or invisible characters), as "$(printf '...')" with those bytes in octal, so
// that neither a terminal nor a UTF-8 message can alter them. None for a text
// that ends in a line break, which a command substitution would drop.
std::optional<std::string> one_line_shell_word(std::string_view text);

// one_line_shell_word, or else the text in single quotes over several lines.
std::string shell_word(std::string_view text);

// A path as one word of a command line: one_line_shell_word, with a relative
// name that starts with '-' led by "./" so that no command takes it for an option.
std::optional<std::string> path_word(std::string_view path);

// `text`, then "; " `what_to_do` " with the command below", and the command
// (`tool`, then each word) on a line of its own (with_commands), so that no
// quoting of the message alters it. When a word is missing (it cannot be
// printed on one line) the way out is said in words alone, with no command.
std::string with_way_out(std::string_view text, std::string_view what_to_do, std::string_view tool,
                         const std::vector<std::optional<std::string>>& words);

// Commands for the human to paste, carried after an error's text, so that
// whoever shows the error prints them apart from its one quoted line, each on
// a line of its own, exactly as they are. They are set apart by a NUL byte,
// which no path holds: a line break in a name the text shows stays in the
// text and never passes for a command.
std::string with_commands(std::string text, const std::vector<std::string>& commands);

struct TextAndCommands {
  std::string text;
  std::vector<std::string> commands;
};
// The text and the commands with_commands() put together.
TextAndCommands split_commands(std::string_view text);
// The text, then each of its commands on a line of its own, for a reader that
// shows lines as they come (a page, an answer of the web interface).
std::string commands_on_lines(std::string_view text);

}  // namespace vorn_core
