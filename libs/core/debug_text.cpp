/*
 * Quotes debug text by passing it to vorn_json's debug_string.
 */
#include "core/debug_text.hpp"

#include "json/debug_string.hpp"

namespace vorn_core {

std::string debug_quote(std::string_view text) { return vorn_json::debug_string(text); }

}  // namespace vorn_core
