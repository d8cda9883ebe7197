#include "core/shell_word.hpp"

namespace vorn_core {

std::string shell_word(std::string_view text) {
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

std::string with_commands(std::string text, const std::vector<std::string>& commands) {
  for (const auto& command : commands) {
    text += '\n';
    text += command;
  }
  return text;
}

TextAndCommands split_commands(std::string_view text) {
  TextAndCommands split;
  auto end = text.find('\n');
  split.text = std::string(text.substr(0, end));
  while (end != std::string_view::npos) {
    const auto start = end + 1;
    end = text.find('\n', start);
    split.commands.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
  }
  return split;
}

}  // namespace vorn_core
