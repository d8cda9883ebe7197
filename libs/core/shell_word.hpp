// A path or word as one word of a POSIX shell command, for the commands that
// error texts give the human to copy: a directory with a space or a quote in
// its name stays one argument.
#pragma once

#include <string>
#include <string_view>

namespace vorn_core {

// In single quotes, each single quote inside written as '\''.
std::string shell_word(std::string_view text);

}  // namespace vorn_core
