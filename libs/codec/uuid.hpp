// UUIDs: the standard text forms in, the hyphenated lower-case form out.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vorn_codec {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
  bool is_nil() const;
};

// Hyphenated (36), simple (32 hex), braced "{...}" and "urn:uuid:..." forms, hex in
// either case. The error is the UUID parser's own message, such as
// "invalid length: expected length 32 for simple format, found 5" or
// "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `g` at 3".
std::expected<Uuid, std::string> parse_uuid(std::string_view text);

std::string to_string(const Uuid& u);  // "67e55044-10b1-426f-9247-bb680e5fe0c8"
std::string to_simple(const Uuid& u);  // 32 lower-case hex digits
Uuid uuid_v4();                        // random, from the operating system's source

}  // namespace vorn_codec
