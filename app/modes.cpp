/*
 * Builds mode errors from plain messages, including the "not available" refusal.
 */
#include "modes.hpp"

#include "core/debug_text.hpp"
#include "core/shell_word.hpp"

namespace vorn {

ModeError ModeError::text(std::string_view message) {
  // Only the message text is quoted; the commands split off from it are kept verbatim to print
  // after it.
  auto split = vorn_core::split_commands(message);
  return ModeError{vorn_core::debug_quote(split.text), std::move(split.commands)};
}

ModeResult not_available(std::string_view mode) {
  return std::unexpected(ModeError::text(std::string(mode) + " is not available in this build"));
}

}  // namespace vorn
