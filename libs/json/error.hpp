// The one error type of JSON reading. Its texts are the reader's fixed messages
// ("missing field `x`", "invalid type: null, expected a string", ...); errors found
// while reading JSON text carry the position where reading stopped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_json {

struct Position {
  std::size_t line = 1;    // counted from 1
  std::size_t column = 0;  // bytes since the last line feed, so 0 before the first byte
  friend bool operator==(const Position&, const Position&) = default;
};

// The position after `offset` bytes of `text`.
Position position_at(std::string_view text, std::size_t offset);

struct Error {
  std::string message;
  std::optional<Position> position;

  // message, then " at line L column C" when there is a position.
  std::string to_string() const;
  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace vorn_json
