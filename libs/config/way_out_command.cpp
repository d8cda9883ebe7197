#include "config/way_out_command.hpp"

#include <fmt/format.h>

namespace vorn_config {
namespace {

// Written once at start, before any thread; only read after.
std::string& mode_words() {
  static std::string words;
  return words;
}

}  // namespace

void set_mode_words(std::string_view words) { mode_words() = std::string(words); }

std::string command_with(std::string_view option, std::string_view value) {
  const std::string& words = mode_words();
  return words.empty() ? fmt::format("vorn {} {}", option, value) : fmt::format("vorn {} {} {}", option, value, words);
}

}  // namespace vorn_config
