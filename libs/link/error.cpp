/*
 * Renders a LinkError as its debug text, with the message quoted.
 */
#include "link/error.hpp"

#include "core/debug_text.hpp"

namespace vorn_link {

std::string debug_text(const LinkError& e) { return "LinkError(" + vorn_core::debug_quote(e.message) + ")"; }

}  // namespace vorn_link
