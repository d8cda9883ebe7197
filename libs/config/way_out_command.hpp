// The commands refusals print for the human to run. The command line takes
// root options before the subcommand (`vorn --data-dir <DATA_DIR> daemon`;
// `vorn daemon --data-dir ...` is refused), so each is printed whole, in that
// order, with the words of the mode this process runs.
#pragma once

#include <string>
#include <string_view>

namespace vorn_config {

// The words of the subcommand this process runs ("daemon", "logs export";
// none for `vorn` alone). Set once at start, before any thread reads them.
void set_mode_words(std::string_view words);

// `vorn`, the option and its value, then the mode's words:
// "vorn --data-dir <DATA_DIR> daemon".
std::string command_with(std::string_view option, std::string_view value);

}  // namespace vorn_config
