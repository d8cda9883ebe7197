#include "modes.hpp"

#include "core/debug_text.hpp"

namespace vorn {

ModeError ModeError::text(std::string_view message) { return ModeError{vorn_core::debug_quote(message)}; }

ModeResult not_available(std::string_view mode) {
  return std::unexpected(ModeError::text(std::string(mode) + " is not available in this build"));
}

}  // namespace vorn
