// Fixed-point reading of a key's amount texts and its remaining SOL budget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/decimal.hpp"
#include "core/slk.hpp"

namespace vorn_core {

// Units of 10^-12 of a whole per amount.
inline constexpr vorn_codec::u128 kAmountScale = 1'000'000'000'000;

// Decimal text as units of 10^-12: surrounding Unicode white space is trimmed,
// the whole part is an optional '+' and ASCII digits, the fraction's first twelve
// places count and the rest is cut off unexamined. Text it cannot read (empty,
// negative, malformed, beyond 2^128 - 1 units) gives 0.
vorn_codec::u128 parse_amount(std::string_view text);

// SOL left under the key's total budget ("7.500000000": nine places, cut not
// rounded, never negative), or nothing when the key has no total.
std::optional<std::string> remaining_budget(const Slk& key);

}  // namespace vorn_core
