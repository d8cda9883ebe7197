/*
 * Turns byte offsets into line and column positions and formats errors with them.
 */
#include "json/error.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vorn_json {

Position position_at(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto head = text.substr(0, offset);
  Position p;
  p.line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
  auto last = head.rfind('\n');
  p.column = last == std::string_view::npos ? offset : offset - (last + 1);
  return p;
}

std::string Error::to_string() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

}  // namespace vorn_json
