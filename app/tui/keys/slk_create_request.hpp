// How the wizard's typed texts become the fields of a key creation request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/text.hpp"

namespace vorn::tui {

// Validity used when the duration text does not read as a number.
inline constexpr std::int64_t kDefaultSlkDurationSecs = 3600;

// The text as a signed 64-bit decimal (optional "+" or "-", then digits);
// 3600 when it does not read (empty, a sign alone, other characters, overflow).
std::int64_t read_duration_secs(std::string_view text);

// Why a duration text cannot be asked for: 0, negative, or above the daemon's
// longest validity (digits that overflow included); none otherwise.
std::optional<std::string> duration_problem(std::string_view text);

// Split at ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> split_whitelist(std::string_view text);

// An unsigned 16-bit decimal (optional "+", then digits); none when it does not
// read, is above 65535, or is 0.
std::optional<std::uint16_t> read_slippage_bps(std::string_view text);

// Why the limits step's texts cannot become the key's limits as typed: a
// whitelist entry that is not a Solana address, a slippage that is not a whole
// number of basis points from 1 to 10000 (0 would store no limit at all);
// none when the key will carry exactly what was typed.
std::optional<std::string> whitelist_problem(std::string_view text);
std::optional<std::string> slippage_problem(std::string_view text);

// Blanks (space, tab, line breaks) removed at both ends.

}  // namespace vorn::tui
