/*
 * Turns any text into one shell word that gives it back, and packs suggested commands into a
 * refusal text. Valid UTF-8 text whose characters all show as themselves is single-quoted. Other
 * text becomes a printf command substitution with octal escapes, unless it ends in a newline,
 * which command substitution strips, so no one-line word exists. Commands follow the text, each
 * behind a NUL mark, and split_commands and commands_on_lines separate them again; a NUL inside a
 * command would split it in two.
 */
#include "core/shell_word.hpp"

#include <fmt/format.h>

#include "json/debug_string.hpp"
#include "json/utf8.hpp"

namespace vorn_core {
namespace {

// What sets each command apart from the text before it.
constexpr char kCommandMark = '\0';

// Each quote closes the quoting, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string single_quoted(std::string_view text) {
  std::string word = "'";
  for (const char c : text) {
    if (c == '\'')
      word += "'\\''";
    else
      word += c;
  }
  word += '\'';
  return word;
}

// Whether every character of `text` shows as itself.
bool printable(std::string_view text) {
  // Invalid UTF-8 is never printable here, so such text always takes the printf form.
  if (!vorn_json::is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = vorn_json::next_code_point(text, i);
    // A space is kept even if shown_escaped would escape it; any other escaped code point makes
    // the text unprintable.
    if (cp != ' ' && vorn_json::shown_escaped(cp)) return false;
  }
  return true;
}

// Appends `bytes` to a printf format as octal escapes.
void append_octal(std::string& format, std::string_view bytes) {
  // Example: byte 0x1B becomes \033, and the two bytes of é become \303\251.
  for (const char c : bytes) format += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
}

// The format for printf that prints `text`: printable characters as they are
// (with printf's own specials and the single quote escaped), everything else
// in octal; a leading '-' too, so that printf never takes it for an option.
std::string printf_format(std::string_view text) {
  std::string format;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte picks the sequence length; ASCII and stray continuation bytes, all below 0xC0,
    // count as one.
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    const std::string_view piece = text.substr(start, length);
    // A sequence running past the end or not valid goes out as its first byte in octal, and
    // scanning resumes at the next byte.
    if (start + length > text.size() || !vorn_json::is_valid_utf8(piece)) {
      append_octal(format, text.substr(start, 1));
      ++i;
      continue;
    }
    i += length;
    std::size_t at = 0;
    const char32_t cp = vorn_json::next_code_point(piece, at);
    // Example: "a%b" becomes the format a%%b, and "-x" becomes \055x.
    if ((cp != ' ' && vorn_json::shown_escaped(cp)) || (start == 0 && cp == '-'))
      append_octal(format, piece);
    else if (cp == '\\')
      format += "\\\\";
    else if (cp == '%')
      format += "%%";
    else if (cp == '\'')
      format += "'\\''";
    else
      format.append(piece);
  }
  return format;
}

}  // namespace

std::optional<std::string> one_line_shell_word(std::string_view text) {
  if (printable(text)) return single_quoted(text);
  if (text.ends_with('\n')) return std::nullopt;
  return "\"$(printf '" + printf_format(text) + "')\"";
}

// The fallback, plain single quotes, keeps a trailing newline but spans lines.
std::string shell_word(std::string_view text) { return one_line_shell_word(text).value_or(single_quoted(text)); }

std::optional<std::string> path_word(std::string_view path) {
  // Prefixing "./" keeps a path starting with '-' from being read as an option, while it still
  // names the same file.
  if (path.starts_with('-')) return one_line_shell_word("./" + std::string(path));
  return one_line_shell_word(path);
}

// If any word has no one-line form, no command is printed at all, only the advice naming the tool.
std::string with_way_out(std::string_view text, std::string_view what_to_do, std::string_view tool,
                         const std::vector<std::optional<std::string>>& words) {
  std::string command(tool);
  for (const auto& word : words) {
    if (!word)
      return fmt::format("{}; {} with {} (no command is printed: a name in it does not fit on one line)", text,
                         what_to_do, tool);
    command += ' ' + *word;
  }
  return with_commands(fmt::format("{}; {} with the command below", text, what_to_do), {command});
}

std::string with_commands(std::string text, const std::vector<std::string>& commands) {
  for (const auto& command : commands) {
    text += kCommandMark;
    text += command;
  }
  return text;
}

// Text before the first mark is the message; each later mark starts one command running to the
// next mark or the end. With no mark, commands stays empty.
TextAndCommands split_commands(std::string_view text) {
  TextAndCommands split;
  auto end = text.find(kCommandMark);
  split.text = std::string(text.substr(0, end));
  while (end != std::string_view::npos) {
    const auto start = end + 1;
    end = text.find(kCommandMark, start);
    split.commands.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return split;
}

// The message comes first, then each command on a line of its own.
std::string commands_on_lines(std::string_view text) {
  auto split = split_commands(text);
  std::string lines = std::move(split.text);
  for (const auto& command : split.commands) lines += "\n" + command;
  return lines;
}

}  // namespace vorn_core
