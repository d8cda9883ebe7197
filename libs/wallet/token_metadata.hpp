// On-chain token names: the metadata account's length-prefixed strings and the
// process-wide cache of what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorn_wallet {

// A u32 little-endian length, then that many bytes as UTF-8 (invalid sequences
// replaced), trailing NULs removed, then trimmed. Advances `offset` past what was read.
std::optional<std::string> read_borsh_string(std::span<const std::uint8_t> data, std::size_t& offset);

// Empties the metadata cache. Tests only.
void reset_token_metadata_cache_for_testing();

}  // namespace vorn_wallet
