// What a swap cost beyond its quote (a priority fee, a tip): one wording for
// every place it is said, the agent's answer, the stored outcome, the cards and
// the human's own result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zere_zover {

// Lamports as SOL without trailing zeros: 4000000 -> "0.004", 1000000000 -> "1".
std::string sol_short_text(std::uint64_t lamports);

// A SOL text with nine places ("0.004000000", as replies carry it) without its
// trailing zeros ("0.004"); any other text as it is.
std::string trim_sol_text(std::string_view text);

// "It cost 0.004 SOL beyond its quote (a priority fee or tip)"; none for 0.
std::optional<std::string> swap_extra_cost_note(std::uint64_t lamports);
// The same from a SOL text; none for a zero amount.
std::optional<std::string> swap_extra_cost_note(std::string_view sol_text);

// What the human is told before approving a swap: "up to 0.005 SOL beyond its
// quote (a priority fee or tip)", `limit` being a SOL text.
std::string swap_extra_cost_limit_text(std::string_view limit);

}  // namespace zere_zover
